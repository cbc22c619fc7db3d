#include "testbed/applets/CommandCenter.h"

#include "testbed/programs/Sibling.h"

namespace k7::testbed {
namespace {

constexpr auto kStopListening = L"testbed.stop";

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
        passToLibrary(sibling::call(sent.targetID, {sent.sourceID, sent.message, sent.xmlData}));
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

bool CommandCenter::isRegistered(const std::wstring& type) const {
    const std::lock_guard lock{mutex_};
    return registered_.contains(type);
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
