/*
 * Builds the orders that go to the bootstrap program and reads the messages that come back from
 * it. A received text is first told apart by its name, through getMessageName, and then read by
 * parseProgress or parseError, which start from defaults and let Fields overwrite what the message
 * holds. The send functions build an XmlElement and pass it to write, which puts it on the
 * caller's channel and turns the bridge's status into a bool. Nothing is kept between messages.
 */
#include "selfupdate/bootstrap/NRQIPCHelper.h"

#include <algorithm>
#include <cwchar>

#include "core/payloads/ProxyCredentials.h"
#include "utils/ipc/CommBridge.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::NRQIPCHelper {
namespace {

const Log log{L"NRQIPCHelper"};

constexpr uint32_t kHeaderWord1 = 10;
constexpr uint32_t kHeaderWord2 = 0xFFFF;
// The update screen shows the program's percent as it comes, so one above the whole is held to it.
constexpr int32_t kWholePercent = 100;

// Reads the children of a received message into the fields of a record.
class Fields {
public:
    // Text that cannot be parsed is logged once here. textOf then returns nothing without a
    // further warning, and every field keeps its default.
    Fields(const std::wstring& text, const wchar_t* kind) : xml_{text}, kind_{kind} {
        if (!xml_) log.error(L"Failed to init xml parser with received data: %s", text);
    }

    // Only the exact text "true" sets the flag. Other text, such as "True" or "1", clears it, and
    // a missing or empty element leaves it as it was.
    void read(const wchar_t* name, bool& flag) const {
        if (const auto text = textOf(name); !text.empty()) flag = text == L"true";
    }

    // Reads the leading decimal digits: "42%" gives 42. Text without a number gives 0 and so
    // replaces the default, which only an empty or missing element keeps.
    void read(const wchar_t* name, int32_t& number) const {
        if (const auto text = textOf(name); !text.empty()) {
            number = std::wcstol(text.c_str(), nullptr, 10);
        }
    }

private:
    std::wstring textOf(const wchar_t* name) const {
        if (!xml_) return {};
        std::wstring text = xml_.getNodeForXQuery(L"/message").valueOf(name);
        if (text.empty()) log.warn(L"Failed to get %s tag from %s xml", name, kind_);
        return text;
    }

    XMLParser xml_;
    const wchar_t* kind_;
};

// A failure is logged with the packet's label and the status, not the message itself, which may
// carry the proxy password.
bool write(CommBridge& channel, const wchar_t* what, const XmlElement& message) {
    const BridgeStatus status =
        channel.writePacket({kHeaderWord1, kHeaderWord2, message.toString()});
    if (status == BridgeStatus::Ok) return true;
    log.error(L"Error sending %s packet : %d", what, static_cast<int>(status));
    return false;
}

bool isEstablished(const CommBridge& channel, const wchar_t* action) {
    if (channel.isOpen()) return true;
    log.warn(L"communication is not yet established so can't send %s packet", action);
    return false;
}

XmlElement userAction(const wchar_t* type) {
    return {L"message", {{L"name", L"USER_ACTION"}, {L"action_type", type}}};
}

// Takes the message by value, so the caller's own element stays without the credentials.
XmlElement withProxy(XmlElement message, const ProxyCredentials& proxy) {
    message.add(L"proxyUserName", proxy.user).add(L"proxyUserPassword", proxy.password);
    return message;
}

}  // namespace

std::wstring getMessageName(const std::wstring& text) {
    std::wstring name;
    if (!XMLParser{text}.stringValueForXQuery(L"/message/name", name)) {
        log.warn(L"Failed to get message name from received data");
    }
    return name;
}

bool isAckMessage(const std::wstring& text) {
    const std::wstring name = getMessageName(text);
    if (name == L"NRQ_STARTED") return true;
    log.error(L"In correct message received as ACK : %s", name);
    return false;
}

bool isQuitMessage(const std::wstring& text) {
    if (getMessageName(text) != L"QUIT") return false;
    log.error(L"Message Received for Quiting : %s", text);
    return true;
}

SelfUpdateProgressInfo parseProgress(const std::wstring& text) {
    SelfUpdateProgressInfo progress;
    const Fields fields{text, L"progress"};
    fields.read(L"percent", progress.percent);
    // Done before the caller sees the record: 130 becomes 100.
    progress.percent = std::min(progress.percent, kWholePercent);
    fields.read(L"isComplete", progress.isComplete);
    fields.read(L"isCancelEnabled", progress.isCancelEnabled);
    fields.read(L"IpcPackageUpdateStarted", progress.ipcPackageUpdateStarted);
    return progress;
}

// A message without isRecoverable counts as not recoverable. One without errorCode keeps the
// default 1001 under the type Program, which has no row in kMessages, so the user gets the generic
// text.
NRQError parseError(const std::wstring& text) {
    NRQError error{.type = NRQError::Type::Program, .recoverable = false};
    const Fields fields{text, L"error"};
    fields.read(L"errorCode", error.code);
    fields.read(L"isRecoverable", error.recoverable);
    return error;
}

// Unlike sendCancel and sendRetry, this does not look first whether the channel is open. A channel
// that is not ready shows only through the status of the write.
bool sendStartUpdate(CommBridge& channel, const std::wstring& applicationXmlPath,
                     const ProxyCredentials& proxy) {
    const XmlElement order{
        L"message", {{L"name", L"START_OQZ_UPDATE"}, {L"applicationXmlPath", applicationXmlPath}}};
    return write(channel, L"NRQ_START_MESSAGE", withProxy(order, proxy));
}

// False both when the channel is not open, in which case nothing is written, and when the write
// fails.
bool sendCancel(CommBridge& channel) {
    return isEstablished(channel, L"cancel") &&
           write(channel, L"ACTIONTYPE Cancel", userAction(L"CANCEL"));
}

bool sendRetry(CommBridge& channel, const ProxyCredentials& proxy) {
    return isEstablished(channel, L"retry") &&
           write(channel, L"ACTIONTYPE Retry", withProxy(userAction(L"RETRY"), proxy));
}

}  // namespace k7::NRQIPCHelper
