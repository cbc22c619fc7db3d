#include "testbed/applets/CommandCenter.h"

#include "testbed/programs/Sibling.h"

namespace k7::testbed {
namespace {

constexpr auto kStopListening = L"testbed.stop";
// The target of a message for every process.
constexpr auto kBroadcast = L"Broadcast";

std::wstring launchApp(const Message& request) {
    const bool started = request.value(L"/xmlData/specifier") == L"qznprocess" &&
                         sibling::start(CommandCenter::kSelfContainedQzn);
    return started ? L"1" : L"0";
}

}  // namespace

CommandCenter::CommandCenter(TestHost& host) : host_{host} {
    host.on(targetType::kCommandCenter, L"launchApp", launchApp);
    host.on(targetType::kCommandCenter, L"OQZK.CmdCntr.registerMsg", [this](const Message& sent) {
        registerTypes(sent);
        return L"";
    });
    host.onAny(targetType::kCommandCenter, [this](const Message& sent) {
        if (sent.targetID != kBroadcast) {
            deliver(sent.targetID, sent);
        } else {
            for (const wchar_t* code : sibling::kCodes) deliver(code, sent);
        }
        return L"";
    });
}

CommandCenter::~CommandCenter() {
    if (!listener_.joinable()) return;
    sibling::call(sibling::kCommandCenterCode, {.name = kStopListening});
    listener_.join();
}

void CommandCenter::listen() {
    if (listener_.joinable()) return;
    Handle pipe = sibling::openPipe(sibling::kCommandCenterCode);
    if (!pipe) throw std::runtime_error{"another command centre is listening"};
    listener_ = std::thread{[this, pipe = std::move(pipe)] {
        for (bool stopping = false; !stopping;) {
            sibling::serveCall(pipe, [&](const sibling::Packet& packet) {
                stopping = packet.name == kStopListening;
                passToLibrary(packet);
                return sibling::Packet{};
            });
        }
    }};
}

std::wstring CommandCenter::handOver(const std::wstring& name, const std::wstring& payload,
                                     const std::wstring& sourceID,
                                     const std::wstring& sourceVersion,
                                     const std::wstring& sourceInstanceID) {
    return host_.send({.targetType = targetType::kApplet,
                       .targetID = applet::kLibrary,
                       .targetVersion = applet::kVersion,
                       .sourceID = sourceID,
                       .sourceVersion = sourceVersion,
                       .sourceInstanceID = sourceInstanceID,
                       .message = name,
                       .xmlData = payload});
}

bool CommandCenter::isRegistered(const std::wstring& type) const {
    const std::lock_guard lock{mutex_};
    return registered_.contains(type);
}

bool CommandCenter::hasDelivered(const std::wstring& code, const std::wstring& name) const {
    const std::lock_guard lock{mutex_};
    return delivered_.contains({code, name});
}

void CommandCenter::deliver(const std::wstring& code, const Message& sent) {
    const sibling::Packet answer = sibling::call(code, {sent.sourceID, sent.message, sent.xmlData});
    // A process that serves its pipe signs each answer; one that hangs answers nothing.
    if (!answer.source.empty()) {
        const std::lock_guard lock{mutex_};
        delivered_.insert({code, sent.message});
    }
    passToLibrary(answer);
}

void CommandCenter::registerTypes(const Message& registration) {
    const std::lock_guard lock{mutex_};
    for (const XMLNode& type :
         XMLParser{registration.xmlData}.getNodeListForXQuery(L"/msgTypes/msgType")) {
        registered_.insert(type.text());
    }
}

void CommandCenter::passToLibrary(const sibling::Packet& packet) {
    if (isRegistered(packet.name)) host_.post(packet.name, packet.payload, packet.source);
}

}  // namespace k7::testbed
