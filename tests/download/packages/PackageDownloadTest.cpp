// Packages fetched through the real engine from the scripted server, in each of the three modes.
#include <filesystem>
#include <thread>

#include "tests/download/engine/EngineFixture.h"
#include "tests/download/packages/PackageFixture.h"
#include "tests/support/Seeded.h"

namespace k7 {
namespace {

using namespace testbed;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::IsSupersetOf;

using PackageDownload = PackageFixture;

// The folders that mode 0 makes for itself.
std::vector<std::filesystem::path> temporaryRunFolders() {
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator{temporaryFolder()}) {
        if (entry.path().filename().wstring().starts_with(L'{')) folders.push_back(entry.path());
    }
    return folders;
}

void expectRising(const std::vector<int32_t>& percents) {
    EXPECT_TRUE(std::ranges::adjacent_find(percents, std::greater_equal{}) == percents.end())
        << testing::PrintToString(percents);
}

TEST_F(PackageDownload, FetchesAManifestsPackageAndExtractsIt) {
    package.asset = zipOf({{L"inside/readme.txt", randomBytes(300 << 10)}}, "-0");
    const auto before = temporaryRunFolders();
    std::vector<std::filesystem::path> during;
    listener.onEvent = [&](const auto&) {
        if (during.empty()) during = temporaryRunFolders();
    };
    PDMInput input = fromManifestUrl();
    input.addUserAgent = true;
    input.userAgent = L"Tessaly/9.1";
    EXPECT_EQ(run(input), PDMStatus::Complete);

    EXPECT_EQ(manager->result().code, PDMError::None);
    EXPECT_EQ(server.calls("GET", "/pkg/validation.xml").at(0).header("user-agent"), "Tessaly/9.1");
    EXPECT_NE(server.calls("GET", "/pkg/manifest.xml").at(0).header("user-agent"), "Tessaly/9.1");
    EXPECT_EQ(manager->progress().assetSize, package.asset.size());
    EXPECT_EQ(readBytes(location + L"\\inside\\readme.txt"), randomBytes(300 << 10));
    const auto percents = listener.percents();
    EXPECT_THAT(percents, IsSupersetOf({5, 10, 80, 100}));
    expectRising(percents);
    EXPECT_THAT(listener.results(), IsEmpty());
    EXPECT_EQ(assetRequests(), (package.asset.size() - 1) / package.segmentSize + 1)
        << "each segment once";

    ASSERT_EQ(during.size(), before.size() + 1);
    manager.reset();
    EXPECT_EQ(temporaryRunFolders(), before);
    EXPECT_TRUE(exists(location)) << "the caller's folder stays";
}

TEST_F(PackageDownload, CompletesARelativeAssetAddressFromTheManifestsFolder) {
    package.assetName = "file.zip";
    publish();
    server.serveFile("/dirpkg/file.zip", package.asset);
    const std::string manifest =
        "<manifest><version>7</version><asset_list><asset><asset_type>ZIP</asset_type>"
        "<validation_data_rel_url>pkg/validation.xml</validation_data_rel_url>"
        "<validation_data>http://127.0.0.1:1/unused.xml</validation_data>"
        "<asset_path>pkg/file.zip</asset_path><sequence_no>1</sequence_no><asset_size>" +
        std::to_string(package.asset.size()) + "</asset_size></asset></asset_list></manifest>";
    server.serveFile("/dir/manifest.xml", manifest);
    const std::wstring root = server.url("/");
    EXPECT_EQ(run({.mode = PDMMode::ManifestUrl,
                   .basePath = root,
                   .initiatorURL = server.url("/dir/manifest.xml"),
                   .operationLocation = location}),
              PDMStatus::Complete)
        << manager->result().text;
    EXPECT_EQ(server.calls("GET", "/dirpkg/file.zip").size(), 2u) << "the probe and the segment";
    EXPECT_FALSE(exists(location + L"\\inside\\readme.txt")) << "the asset has no actions";
}

TEST_F(PackageDownload, FetchesOneFileAndChecksItsPublisher) {
    const std::string program = signedStandIn(L"Probe.exe");
    server.serveFile("/files/Probe.exe", program);
    const std::wstring folder = location + L"\\new";
    const PDMInput input{.initiatorURL = server.url("/files/Probe.exe"),
                         .operationLocation = folder,
                         .listener = &listener};
    EXPECT_EQ(run(input), PDMStatus::Complete);
    EXPECT_EQ(readBytes(folder + L"\\Probe.exe"), program);
    EXPECT_EQ(listener.percents().back(), 100);
    expectRising(listener.percents());

    const std::string unsignedProgram = readBytes(L"C:\\Tessaly\\bin\\standins\\Probe.exe");
    server.serveFile("/files/Probe.exe", unsignedProgram, "\"v2\"");
    PDMInput renamed = input;
    renamed.assetFileName = L"Other.exe";
    EXPECT_EQ(run(renamed), PDMStatus::Failed);
    expectFailure(PDMError::Publisher, L"P:-220");
    EXPECT_EQ(readBytes(folder + L"\\Other.exe"), unsignedProgram);

    renamed.assetFileName = L"Third.exe";
    renamed.checkPublisher = false;
    EXPECT_EQ(run(renamed), PDMStatus::Complete);
}

TEST_F(PackageDownload, KeepsAnAssetOnDiskThatValidatesAndReplacesOneThatDoesNot) {
    writeBytes(location + L"\\asset.zip", package.asset);
    EXPECT_EQ(run(fromManifestText()), PDMStatus::Complete) << manager->result().text;
    EXPECT_EQ(assetRequests(), 0u);
    EXPECT_THAT(listener.percents(), ElementsAre(0, 5, 100));
    EXPECT_EQ(readBytes(location + L"\\inside\\readme.txt"), "readme");

    // A second run must not read the first run's validation data.
    package.asset = zipOf({{L"inside/readme.txt", "second"}});
    SetFileAttributesW((location + L"\\asset.zip").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(run(fromManifestText()), PDMStatus::Complete) << manager->result().text;
    EXPECT_EQ(assetRequests(), 1u);
    EXPECT_EQ(readBytes(location + L"\\inside\\readme.txt"), "second");
    EXPECT_EQ(readBytes(location + L"\\asset.zip"), package.asset);
    expectRising(listener.percents());
}

TEST_F(PackageDownload, FetchesASegmentAgainThatDoesNotMatchItsDigest) {
    package.asset = zipOf({{L"inside/readme.txt", randomBytes(200 << 10)}}, "-0");
    const PDMInput input = fromManifestText();
    auto spoilt = std::make_shared<std::atomic<int>>(0);
    server.on("GET", "/pkg/asset.zip", [&, spoilt](const HttpCall& call) {
        HttpReply reply = fileReply(call, package.asset);
        if (call.range() && call.range()->first == package.segmentSize && (*spoilt)++ == 0) {
            reply.body[10] ^= 1;
        }
        return reply;
    });
    EXPECT_EQ(run(input), PDMStatus::Complete) << manager->result().text;
    EXPECT_EQ(spoilt->load(), 2);
    EXPECT_EQ(readBytes(location + L"\\asset.zip"), package.asset);

    // Every segment that comes is sound, but the last one never comes.
    removeAll(location + L"\\asset.zip");
    ASSERT_GT(package.asset.size(), 3 * package.segmentSize);
    server.serveFile("/pkg/asset.zip", package.asset.substr(0, 3 * package.segmentSize), "\"v2\"");
    EXPECT_EQ(run(input), PDMStatus::Failed);
    expectFailure(PDMError{-60}, L"P:-60,PS:0,G:-60");
    EXPECT_FALSE(exists(location + L"\\asset.zip"));
}

TEST_F(PackageDownload, EndsWithTheEnginesErrorAndItsItems) {
    PDMInput input = fromManifestUrl();
    input.initiatorURL = server.url("/pkg/missing.xml");
    EXPECT_EQ(run(input), PDMStatus::Failed);
    expectFailure(PDMError{-4}, L"P:-4,PS:404,G:-4");
    EXPECT_EQ(manager->result().url, input.initiatorURL);
    EXPECT_EQ(manager->result().psValue, 404);

    const PDMInput fromText = fromManifestText();
    // A connection that keeps breaking in the one segment.
    server.on("GET", "/pkg/asset.zip", [&](const HttpCall& call) {
        HttpReply reply = fileReply(call, package.asset);
        if (call.range() && call.range()->first == 0) reply.mishap = Mishap::Close;
        reply.mishapAfter = 10;
        return reply;
    });
    EXPECT_EQ(run(fromText), PDMStatus::Stopped);
    const PDMResult result = manager->result();
    EXPECT_THAT(result.text, testing::StartsWith(L"P:-45,PS:"));
    EXPECT_THAT(result.text, testing::EndsWith(L",G:-45"));
    EXPECT_TRUE(result.retryable);
    EXPECT_EQ(result.url, server.url("/pkg/asset.zip"));
    EXPECT_EQ(manager->start(), PDMCode::AlreadyRunning);
    EXPECT_EQ(manager->cancel(), PDMCode::Ok);
    EXPECT_EQ(manager->status(), PDMStatus::Idle);

    // Started again, it goes on with the download.
    server.serveFile("/pkg/asset.zip", package.asset);
    server.clear();
    EXPECT_EQ(manager->start(), PDMCode::Ok);
    EXPECT_EQ(awaitEnd(), PDMStatus::Complete);
    EXPECT_EQ(server.calls("GET", "/pkg/validation.xml").size(), 0u);
    EXPECT_EQ(assetRequests(), 1u);
}

TEST_F(PackageDownload, LeavesTheEnginesLogOpenForTheOtherDownloads) {
    server.serveFile("/files/*", "bytes");
    server.onNext("GET", "/files/second.bin", [](const HttpCall& call) {
        HttpReply reply = fileReply(call, "bytes");
        reply.mishap = Mishap::Stall;
        reply.mishapAfter = 0;
        return reply;
    });
    const auto single = [&](const char* name) {
        return PDMInput{.initiatorURL = server.url(std::string{"/files/"} + name),
                        .operationLocation = location,
                        .checkPublisher = false};
    };
    ASSERT_EQ(manager->init(single("second.bin")), PDMCode::Ok);
    ASSERT_EQ(manager->start(), PDMCode::Ok);
    server.waitFor("GET", "/files/second.bin");
    {
        PackageDownloadManager first;
        ASSERT_EQ(first.init(single("first.bin")), PDMCode::Ok);
        ASSERT_EQ(first.start(), PDMCode::Ok);
        EXPECT_EQ(awaitEnd(first), PDMStatus::Complete);
    }
    server.release();
    EXPECT_EQ(awaitEnd(), PDMStatus::Complete);

    std::string log = readBytes(temporaryFolder() + L"Tessaly\\OQZ\\OrvexDownload\\VAD.log");
    std::erase(log, '\0');
    EXPECT_THAT(log, testing::HasSubstr("first.bin size: 5 Bytes"));
    EXPECT_THAT(log, testing::HasSubstr("second.bin size: 5 Bytes"));
}

TEST_F(PackageDownload, RefusesAManifestOrValidationDataThatDoesNotFitTheAsset) {
    const std::string manifest = package.manifest(folderUrl());
    const std::string size = "<asset_size>" + std::to_string(package.asset.size());
    const std::pair<std::string, std::string> changes[] = {
        {"<asset_type>ZIP", "<asset_type>zip"},
        {"<version>1.0</version>", ""},
        {"asset_list>", "assets>"},
        {"<sequence_no>1</sequence_no><validation", "<sequence_no>0</sequence_no><validation"},
        {size, size + "0"},
        {size, "<asset_size>x"},
        {"<name>extract", "<name>Extract"},
        {"<name>extract</name><sequence_no>1", "<name>extract</name><sequence_no>-1"},
        {"validation_data>", "validation_url>"},
        {"asset_path>", "asset_url>"},
        {"</manifest>", ""},
    };
    for (const auto& [from, to] : changes) {
        SCOPED_TRACE(from + " -> " + to);
        std::string changed = manifest;
        ASSERT_NE(changed.find(from), changed.npos);
        for (size_t at = 0; (at = changed.find(from, at)) != changed.npos; at += to.size()) {
            changed.replace(at, from.size(), to);
        }
        EXPECT_EQ(run(fromManifestText(changed)), PDMStatus::Failed);
        expectFailure(PDMError::InvalidManifest, L"P:-3");
    }
    EXPECT_EQ(assetRequests(), 0u);
}

TEST_F(PackageDownload, FailsAnActionThatCannotRun) {
    // A listener that is slow to take the result has it all the same.
    listener.onEvent = [](const auto& event) {
        if (std::holds_alternative<PDMResult>(event)) Sleep(100);
    };
    std::string binary = package.manifest(folderUrl());
    binary.replace(binary.find("ZIP"), 3, "BINARY");
    EXPECT_EQ(run(fromManifestText(binary)), PDMStatus::Failed);
    expectFailure(PDMError::Action, L"P:-230");

    package.asset = "not an archive";
    EXPECT_EQ(run(fromManifestText()), PDMStatus::Failed);
    expectFailure(PDMError::Action, L"P:-230");
    EXPECT_EQ(readBytes(location + L"\\asset.zip"), package.asset);

    // Twenty entries of 1 MiB of zeros, in an archive of about 20 KiB: none is written.
    std::map<std::wstring, std::string> zeros;
    for (int file = 0; file < 20; ++file) zeros[std::to_wstring(file)] = std::string(1 << 20, 0);
    package.asset = zipOf(zeros);
    EXPECT_EQ(run(fromManifestText()), PDMStatus::Failed);
    expectFailure(PDMError::Action, L"P:-230");
    EXPECT_FALSE(exists(location + L"\\0"));
}

TEST_F(PackageDownload, RefusesAnAssetNameThatLeavesItsFolder) {
    server.serveFile("/files/*", "bytes");
    for (const wchar_t* name : {L"..\\up.exe", L"sub\\..\\..\\up.exe", L"C:\\up.exe", L"..", L". .",
                                L"up.exe:hidden", L"CON"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring{name}));
        EXPECT_EQ(manager->init({.initiatorURL = server.url("/files/a.exe"),
                                 .operationLocation = location + L"\\sub",
                                 .assetFileName = name}),
                  PDMCode::Ok);
        EXPECT_EQ(manager->start(), PDMCode::Failed);

        PDMInput input = fromManifestText();
        input.assetFileName = name;
        EXPECT_EQ(run(input), PDMStatus::Failed);
        expectFailure(PDMError::InvalidManifest, L"P:-3");
    }
    EXPECT_THAT(server.calls("GET", "/files/*"), IsEmpty());
    EXPECT_EQ(assetRequests(), 0u);
    EXPECT_FALSE(exists(location + L"\\up.exe"));
}

TEST_F(PackageDownload, AnswersEachCallByTheState) {
    EXPECT_EQ(manager->start(), PDMCode::NotInitialised);
    EXPECT_EQ(manager->cancel(), PDMCode::NotInitialised);
    const PDMInput invalid[] = {
        {.initiatorURL = L"", .operationLocation = location},
        {.mode = PDMMode::ManifestUrl, .operationLocation = location},
        {.initiatorURL = L"http://127.0.0.1:1/a"},
        {.mode = PDMMode::ManifestText,
         .initiatorURL = L"http://127.0.0.1:1/a",
         .operationLocation = location},
    };
    for (const PDMInput& input : invalid) EXPECT_EQ(manager->init(input), PDMCode::InvalidInput);
    EXPECT_EQ(manager->start(), PDMCode::NotInitialised);

    PDMInput missing = fromManifestText();
    missing.operationLocation = location + L"\\missing";
    ASSERT_EQ(manager->init(missing), PDMCode::Ok);
    EXPECT_EQ(manager->start(), PDMCode::Failed);
    EXPECT_FALSE(exists(missing.operationLocation));

    // A mode without steps completes at once.
    EXPECT_EQ(run({.mode = PDMMode{7}, .initiatorURL = L"x", .operationLocation = location}),
              PDMStatus::Complete);
    EXPECT_THAT(server.calls(), IsEmpty());
}

TEST_F(PackageDownload, CancelsARunningDownload) {
    ASSERT_EQ(manager->init(fromManifestText()), PDMCode::Ok);
    server.on("GET", "/pkg/asset.zip", [&](const HttpCall& call) {
        HttpReply reply = fileReply(call, package.asset);
        reply.mishap = Mishap::Stall;
        reply.mishapAfter = 0;
        return reply;
    });
    ASSERT_EQ(manager->start(), PDMCode::Ok);
    server.waitFor("GET", "/pkg/asset.zip");
    EXPECT_EQ(manager->start(), PDMCode::AlreadyRunning);
    EXPECT_EQ(manager->cancel(), PDMCode::Ok);
    EXPECT_EQ(manager->status(), PDMStatus::Idle);
    EXPECT_EQ(manager->cancel(), PDMCode::Ok);
    EXPECT_EQ(manager->status(), PDMStatus::Idle);
    EXPECT_THAT(listener.results(), IsEmpty());
    server.release();

    // Also right after the start, and from the listener.
    server.serveFile("/pkg/asset.zip", package.asset);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(manager->init(fromManifestUrl()), PDMCode::Ok);
        ASSERT_EQ(manager->start(), PDMCode::Ok);
        EXPECT_EQ(manager->cancel(), PDMCode::Ok);
        EXPECT_EQ(manager->status(), PDMStatus::Idle);
    }
    // The status shows the cancel while the listener is still being told of the event that led to
    // it; a cancel from here waits for that.
    listener.onEvent = [&](const auto&) {
        manager->cancel();
        Sleep(100);
    };
    EXPECT_EQ(run(fromManifestUrl()), PDMStatus::Idle);
    EXPECT_EQ(manager->cancel(), PDMCode::Ok);
    listener.onEvent = {};
    EXPECT_EQ(listener.percents().size(), 1u);
}

// Starts, cancels and new requests from two threads at any moment, and then one last run to its
// end, which must find nothing left over from them.
TEST_F(PackageDownload, EndsEveryMixOfCallsInAStateFromWhichItCompletes) {
    package.asset = zipOf({{L"inside/readme.txt", randomBytes(600 << 10)}}, "-0");
    const PDMInput input = fromManifestUrl();
    const auto act = [&](std::mt19937& random) {
        switch (random() % 4) {
            case 0:
                EXPECT_THAT(manager->start(), testing::AnyOf(PDMCode::Ok, PDMCode::AlreadyRunning));
                break;
            case 1: EXPECT_EQ(manager->cancel(), PDMCode::Ok); break;
            case 2: EXPECT_EQ(manager->init(input), PDMCode::Ok); break;
            default: EXPECT_LE(manager->progress().percent, 100);
        }
        Sleep(random() % 15);
    };
    const uint32_t start = seed(17);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    for (int round = 0; round < rounds(4); ++round) {
        SCOPED_TRACE(round);
        removeAll(location + L"\\inside");
        manager = std::make_unique<PackageDownloadManager>();
        ASSERT_EQ(manager->init(input), PDMCode::Ok);
        std::thread other{[&, seed = random()] {
            std::mt19937 own{seed};
            for (int step = 0; step < 10; ++step) act(own);
        }};
        for (int step = 0; step < 10; ++step) act(random);
        other.join();

        EXPECT_EQ(manager->cancel(), PDMCode::Ok);
        EXPECT_EQ(manager->init(input), PDMCode::Ok);
        ASSERT_EQ(manager->start(), PDMCode::Ok);
        EXPECT_EQ(awaitEnd(), PDMStatus::Complete);
        EXPECT_EQ(manager->result().code, PDMError::None);
        EXPECT_EQ(readBytes(location + L"\\inside\\readme.txt"), randomBytes(600 << 10));
    }
}

}  // namespace
}  // namespace k7
