#include <cstring>
#include <mutex>
#include <thread>

#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

class HostBoundary : public ClientTest {
    void SetUp() override { host.initialize(); }
};

TEST(Exports, AnswerNothingWithoutAContext) {
    const HostCallbacks callbacks{};
    EXPECT_EQ(initialize(nullptr, &callbacks), 0);
    EXPECT_EQ(initialize(L"<a/>", nullptr), 0);
    const ContainerMessage message;
    const MessageRecord record = message.toHostRecord();
    ReplyReleaseFn release = nullptr;
    EXPECT_STREQ(processMessage(&record, &release), L"");
    EXPECT_EQ(release, nullptr);
    EXPECT_EQ(finalize(), 0);
}

TEST_F(HostBoundary, AnswersAreHeapCopiesAndBadRecordsAreRefused) {
    const ContainerMessage message{.message = L"showtab"};
    MessageRecord record = message.toHostRecord();
    ReplyReleaseFn release = nullptr;
    const wchar_t* answer = processMessage(&record, &release);
    EXPECT_STREQ(answer, L"MethodNotFoundError");
    EXPECT_TRUE(release(answer));
    EXPECT_FALSE(release(nullptr));

    record.sourceVersion = nullptr;
    EXPECT_STREQ(processMessage(&record, &release), L"InvalidArguments");
    EXPECT_EQ(release, nullptr);
    EXPECT_STREQ(processMessage(nullptr, nullptr), L"InvalidArguments");
}

TEST_F(HostBoundary, APayloadThatIsNoSoundXmlGetsAPlainAnswer) {
    std::wstring deep;
    for (int level = 0; level < 50000; ++level) deep += L"<a>";
    for (int level = 0; level < 50000; ++level) deep += L"</a>";
    const std::wstring huge = L"<xmlData><message>Huge</message><payload>" +
                              std::wstring(4 << 20, L'x') + L"</payload></xmlData>";
    const std::pair<std::wstring, const wchar_t*> cases[] = {
        {L"not xml", L"false"},
        {L"<xmlData><message>Half", L"false"},
        {deep, L"false"},
        {huge, L"true"},
        {L"<xmlData><message>\xD800\xDFFF\xDC00</message></xmlData>", L"true"}};
    for (const auto& [payload, answer] : cases) {
        EXPECT_EQ(host.send(L"BroadCastMessageToAllPanels", payload), answer)
            << payload.substr(0, 40);
    }
    host.waitForLog(L"handle ~> \xD800\xDFFF\xDC00");
}

TEST(ContainerMessage, ReadsNoFurtherThanTheRecordsVersion) {
    const ContainerMessage full{.requestID = L"id", .isMsgExternal = true, .isInterCoreMsg = true};
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS));
    VirtualAlloc(pages, 4096, MEM_COMMIT, PAGE_READWRITE);

    for (const auto& [version, size] : {std::pair{-1, 44}, {1, 44}, {2, 52}, {3, 52}}) {
        MessageRecord record = full.toHostRecord();
        record.version = version;
        const void* atPageEnd = std::memcpy(pages + 4096 - size, &record, size);
        const auto read =
            ContainerMessage::fromHostRecord(*static_cast<const MessageRecord*>(atPageEnd));
        EXPECT_EQ(read.requestID, version >= 2 ? L"id" : L"");
        EXPECT_EQ(read.isMsgExternal, version >= 2);
        EXPECT_EQ(read.isInterCoreMsg, version >= 3);
    }
    VirtualFree(pages, 0, MEM_RELEASE);

    MessageRecord withoutRequest = full.toHostRecord();
    withoutRequest.version = 2;
    withoutRequest.requestID = nullptr;
    EXPECT_EQ(ContainerMessage::fromHostRecord(withoutRequest).requestID, L"");
}

TEST(ContainerMessage, ItsTextFormHoldsThePayloadAsXmlOrAsText) {
    EXPECT_TRUE(ContainerMessage{.xmlData = L"<a><b/></a>"}.toXml().ends_with(
        L"<xmlData><a><b/></a></xmlData></command>"));
    EXPECT_EQ(XMLParser{ContainerMessage{.xmlData = L"<a"}.toXml()}.valueOf(L"/command/xmlData"),
              L"<a");
}

TEST_F(HostBoundary, TheGatewayFillsInTheLibrarysIdentityOnlyWhereAsked) {
    const ExternalGateway& gateway = ApplicationContext::getInstance().getExternalGateway();
    host.on(L"Peer", L"Ask",
            [](const testbed::Message& message) { return L"re: " + message.xmlData; });

    EXPECT_EQ(gateway.sendSyncMessageToTarget(L"Peer", L"", L"Ask", L"this"), L"re: this");
    const auto asked = host.waitFor(L"Ask");
    EXPECT_EQ(asked.sourceID, applet::kLibrary);
    EXPECT_EQ(asked.targetInstanceID, host.kInstanceID);

    gateway.sendSyncMessage(
        {.targetType = targetType::kCommandCenter, .message = L"Kept", .isAsync = true});
    EXPECT_FALSE(host.waitFor(targetType::kCommandCenter, L"Kept").isAsync);

    EXPECT_EQ(gateway.sendMessageToCore({.message = L"Plain"}), L"");
    EXPECT_EQ(host.waitFor(targetType::kCore, L"Plain").sourceID, L"");

    gateway.sendAsyncMessageToTarget(L"ToMyself", L"", applet::kLibrary, applet::kVersion);
    host.waitForLog(L"handle ~> ToMyself");
}

TEST(ExternalGateway, ReadsItsIdentityFromTheLaunchAndKeepsWhatALaterLaunchLacks) {
    ExternalGateway gateway;
    const auto identity = [&] {
        return std::vector{gateway.appletID(), gateway.appletVersion(), gateway.appletInstanceID(),
                           gateway.appletDIR()};
    };
    gateway.initialize(
        L"<CommandLineArguments><appletID>K7Container_BL</appletID><appletVersion>1.0"
        L"</appletVersion><appletInstanceID>i-1</appletInstanceID><mode>x</mode>"
        L"</CommandLineArguments>");
    EXPECT_THAT(identity(), testing::ElementsAre(L"K7Container_BL", L"1.0", L"i-1", L""));

    gateway.initialize(
        L"<CommandLineArguments><appletDIR>C:\\Host</appletDIR></CommandLineArguments>");
    gateway.initialize(L"not xml");
    EXPECT_THAT(identity(), testing::ElementsAre(L"K7Container_BL", L"1.0", L"i-1", L"C:\\Host"));
}

TEST(ExternalGateway, ReleasesAReplyOnceAfterCopyingIt) {
    static wchar_t reply[] = L"reply";
    static int releases = 0;
    ExternalGateway gateway;
    EXPECT_EQ(gateway.sendMessage({}), L"");
    gateway.setCallbacks({.send = [](const MessageRecord*, ReleaseFn* release) -> const wchar_t* {
        *release = [](const wchar_t* text) {
            releases += text == reply;
            reply[0] = L'X';
        };
        return reply;
    }});
    EXPECT_EQ(gateway.sendMessage({}), L"reply");
    EXPECT_EQ(releases, 1);
}

// What a host received of the library's identity, from any thread.
struct SentIdentity {
    std::wstring id, version, instance, target;
};
std::mutex sentMutex;
std::vector<SentIdentity> sentIdentities;

const wchar_t* recordIdentity(const MessageRecord* message, ReleaseFn*) {
    const std::lock_guard lock{sentMutex};
    sentIdentities.push_back({message->sourceID, message->sourceVersion, message->sourceInstanceID,
                              message->targetInstanceID});
    return nullptr;
}
const wchar_t* recordIdentityToo(const MessageRecord* message, ReleaseFn* release) {
    return recordIdentity(message, release);
}

// A second initialisation while the library's threads send: each message names the library as
// one launch or the other, never as a mix of both.
TEST(ExternalGateway, AnInitialisationWhileOthersSendGivesEachMessageOneWholeIdentity) {
    const auto launchOf = [](const std::wstring& name) {
        return L"<CommandLineArguments><appletID>" + name + L"</appletID><appletVersion>" + name +
               L"</appletVersion><appletInstanceID>" + name +
               L"</appletInstanceID></CommandLineArguments>";
    };
    const std::wstring first = L"a";
    const std::wstring second(300, L'b');
    const std::wstring launches[] = {launchOf(first), launchOf(second)};
    // The second host is another function, so that the callbacks change too.
    const HostCallbacks hosts[] = {{.send = recordIdentity}, {.send = recordIdentityToo}};

    ExternalGateway gateway;
    gateway.initialize(launches[0]);
    gateway.setCallbacks(hosts[0]);
    std::atomic<bool> isDone = false;
    std::thread launching{[&] {
        for (int round = 0; round < 4000; ++round) {
            gateway.initialize(launches[round % 2]);
            gateway.setCallbacks(hosts[round % 2]);
        }
        isDone = true;
    }};
    while (!isDone) gateway.sendSyncMessageToTarget(L"target", L"1.0", L"m", L"");
    launching.join();

    size_t mixed = 0;
    for (const SentIdentity& message : sentIdentities) {
        const bool isWhole = (message.id == first || message.id == second) &&
                             message.version == message.id && message.instance == message.id &&
                             message.target == message.id;
        mixed += !isWhole;
    }
    EXPECT_EQ(mixed, 0u) << "of " << sentIdentities.size();
    EXPECT_GT(sentIdentities.size(), 0u);
}

}  // namespace
}  // namespace k7
