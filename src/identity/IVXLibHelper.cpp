// The channel to the identity library, its sessions and the operations that carry no token.
#include "identity/IVXLibHelper.h"

#include "core/Environment.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/IdentityUrls.h"
#include "identity/UserProfileData.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/log/Secrets.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"IVXLibHelper"};

ContainerMessage toIdentityApplet(const ExternalGateway& gateway, const wchar_t* targetType,
                                  const wchar_t* name, std::wstring payload) {
    return {.targetType = targetType,
            .targetID = applet::kIdentity,
            .targetVersion = applet::kVersion,
            .sourceID = applet::kLibrary,
            .sourceVersion = applet::kVersion,
            .sourceInstanceID = gateway.appletInstanceID(),
            .message = name,
            .xmlData = std::move(payload)};
}

// A reply that holds a token or a password stays out of the log.
void traceReply(LogFormat<std::wstring> format, const std::wstring& reply) {
    if (!holdsSecrets(reply)) log.trace(format, reply);
}

std::wstring base64Of(const std::wstring& text) {
    std::string encoded;
    utilEncodeDataInBase64(StringUtils::wideToUTF8String(text), encoded);
    std::erase_if(encoded, [](char c) { return c == '\r' || c == '\n'; });
    return StringUtils::UTF8StringToWide(encoded);
}

// The log lines of one reply's checks, each a whole text as the host receives it.
struct ReplyTexts {
    LogFormat<> unreadable;
    LogFormat<> noResult;
};

constexpr ReplyTexts kDeviceReply{L"Recived empty response while performing 'getDeviceID'",
                                  L"getDeviceID did not return result tag."};
constexpr ReplyTexts kMachineReply{
    L"Recived empty response while performing 'pwa_getMachineHashedID'",
    L"pwa_getMachineHashedID did not return result tag."};

bool hasResult(const XMLParser& reply, const ReplyTexts& texts) {
    if (!reply) {
        log.error(texts.unreadable);
        return false;
    }
    if (reply.nodeExistsXQuery(L"//result")) return true;
    log.error(texts.noResult);
    return false;
}

// One value that describes the machine.
struct DeviceValue {
    const wchar_t* query;
    LogFormat<> missing;
    LogFormat<std::wstring> found;
    std::wstring UserProfile::*field;

    bool read(const XMLParser& reply, UserProfileData& profile) const {
        if (!reply.nodeExistsXQuery(query)) {
            log.error(missing);
            return false;
        }
        const std::wstring value = reply.valueOf(query);
        (*profile.edit()).*field = value;
        log.info(found, value);
        return true;
    }
};

constexpr DeviceValue kDeviceId{L"//result/deviceId",
                                L"getDeviceID did not return proper deviceId tag.",
                                L"deviceID => %s", &UserProfile::deviceId};
constexpr DeviceValue kDeviceName{L"//result/deviceName",
                                  L"getDeviceID did not return proper deviceName tag.",
                                  L"deviceName => %s", &UserProfile::deviceName};
constexpr DeviceValue kMachineId{L"//result/machineId",
                                 L"pwa_getMachineHashedID did not return proper machineId tag.",
                                 L"MachineHashedID => %s", &UserProfile::machineId};

}  // namespace

// A short session for one operation. Its key is empty when it could not be opened.
class IVXLibHelper::DeviceSession {
public:
    explicit DeviceSession(const IVXLibHelper& helper)
        : key{helper.openPWASession()}, helper_{helper} {}
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;
    ~DeviceSession() {
        if (!key.empty()) helper_.closePWASession(key);
    }

    const std::wstring key;

private:
    const IVXLibHelper& helper_;
};

void IVXLibHelper::loadNativeApplet() const {
    log.trace(L"Load Response %ls", sendAppletCommand(L"LoadApplet"));
}

bool IVXLibHelper::unloadNativeApplet() const {
    return sendAppletCommand(L"UnloadApplet") == L"true";
}

bool IVXLibHelper::getDeviceID(UserProfileData& profile) const {
    const DeviceSession session{*this};
    if (session.key.empty()) return false;

    log.info(L"Performing getDeviceID...");
    const XMLParser device{sendMessageToProvisioningNative(
        L"pwa_getDeviceID", {{L"session", session.key}, {L"machineID", L""}})};
    if (!hasResult(device, kDeviceReply) || !kDeviceId.read(device, profile) ||
        !kDeviceName.read(device, profile)) {
        return false;
    }

    const XMLParser machine{
        sendMessageToProvisioningNative(L"pwa_getMachineHashedID", {{L"session", session.key}})};
    return hasResult(machine, kMachineReply) && kMachineId.read(machine, profile);
}

bool IVXLibHelper::setLicenseAgreement(const std::wstring& userId,
                                       const std::wstring& locale) const {
    const DeviceSession session{*this};
    if (session.key.empty()) return false;

    log.info(L"Performing setLicenseAgreement...");
    const std::wstring reply = sendMessageToProvisioningNative(
        L"pwa_setLicenseAgreementInformation", {{L"session", session.key},
                                                {L"licenseAgreementType", 1},
                                                {L"licenseAgreementPhase", 0},
                                                {L"version", 1000},
                                                {L"dguid", userId},
                                                {L"locale", locale}});
    const XMLParser xml{reply};
    if (!xml) {
        log.error(L"Recived empty response while performing 'setLicenseAgreement'");
        return false;
    }
    const bool isRecorded = xml.nodeExistsXQuery(L"//success");
    log.write(isRecorded ? LogLevel::Info : LogLevel::Warn, L"setLicenseAgreement returned => %s",
              reply);
    return isRecorded;
}

void IVXLibHelper::setProxyCredentials(const std::wstring& user, const std::wstring& password,
                                       bool saveOnDisk) const {
    log.info(L"Performing setProxyCredentials...");
    sendMessageToProvisioningNative(L"pwa_setProxyCredentialsInIVXLibSession",
                                    {{L"session", session_.copy().key},
                                     {L"userName", base64Of(user)},
                                     {L"userPassword", base64Of(password)},
                                     {L"saveOnDisk", saveOnDisk}});
}

void IVXLibHelper::closeIVXSession() {
    const auto session = session_.lock();
    if (!session->key.empty() && closeIVXLibSession(session->key)) session->key.clear();
}

std::wstring IVXLibHelper::sendMessageToProvisioningNative(
    const wchar_t* command, std::initializer_list<XmlElement> arguments) const {
    log.trace(L"sendMessageToProvisioningNative => %s", command);
    const ExternalGateway& gateway = context_.getExternalGateway();
    std::wstring reply = gateway.sendMessage(
        toIdentityApplet(gateway, targetType::kApplet, command, xmlOf(L"pwaArgs", arguments)));
    traceReply(L"response => %s", reply);
    return reply;
}

std::wstring IVXLibHelper::sendAppletCommand(const wchar_t* command) const {
    const ExternalGateway& gateway = context_.getExternalGateway();
    const std::wstring payload = XmlElement{L"applet"}
                                     .attribute(L"appletID", applet::kIdentity)
                                     .attribute(L"appletVersion", applet::kVersion)
                                     .toString();
    return gateway.sendMessageToCore(
        toIdentityApplet(gateway, targetType::kCore, command, payload));
}

std::optional<std::wstring> IVXLibHelper::sessionFor(const std::wstring& environment) {
    const auto session = session_.lock();
    if (!session->key.empty()) return session->key;
    auto key = openIVXSession(environment);
    if (key) *session = {*key, environment};
    return key;
}

std::optional<std::wstring> IVXLibHelper::openIVXSession(const std::wstring& environment) const {
    log.info(L"Opening IVXSession...");
    const std::wstring reply =
        sendMessageToProvisioningNative(L"pwa_openIVXLibSessionWithXMLParams",
                                        {{L"LEID", L"GM"}, {L"userAgent", clientStateJson()}});
    traceReply(L"responseXML => %ls", reply);

    const XMLParser xml{reply};
    if (!xml) {
        log.error(L"Unable to open IVXSession!");
    } else if (!xml.nodeExistsXQuery(L"//result/session")) {
        log.error(L"openIVXSession did not return session tag");
    } else if (std::wstring key = xml.valueOf(L"//result/session"); key.empty()) {
        log.error(L"openIVXSession did not return proper sessionID");
    } else {
        log.info(L"Done opening IVXSession, session key - %s", key);
        registerClientToGroup(environment, key);
        return key;
    }
    return std::nullopt;
}

void IVXLibHelper::registerClientToGroup(const std::wstring& environment,
                                         const std::wstring& key) const {
    log.info(L"Invoking Register Client ID for Group");
    const std::wstring reply = sendMessageToProvisioningNative(
        L"pwa_registerClientToGroup",
        {{L"session", key}, {L"clientId", Environment::clientId(environment)}, {L"groupId", 0}});
    traceReply(L"responseXML => %ls", reply);
}

bool IVXLibHelper::closeIVXLibSession(const std::wstring& key) const {
    log.info(L"Closing IVXSession: %s", key);
    const XMLParser xml{
        sendMessageToProvisioningNative(L"pwa_closeIVXLibSession", {{L"session", key}})};
    if (!xml) {
        log.error(L"Cannot close IVXSession: %s", key);
    } else if (!xml.nodeExistsXQuery(L"//success")) {
        log.error(L"closeIVXLibSession did not return result tag");
    } else {
        log.info(L"Done closing IVXSession: %s", key);
        return true;
    }
    return false;
}

std::wstring IVXLibHelper::openPWASession() const {
    log.info(L"Opening QEBOLib session for DeviceID...");
    const std::wstring reply = sendMessageToProvisioningNative(
        L"pwa_openSession", {{L"appName", L"QEBOLibSessionForDeviceID"}});

    const XMLParser xml{reply};
    if (!xml) {
        log.error(L"Unable to open PWASession!");
    } else if (!xml.nodeExistsXQuery(L"//result")) {
        log.error(L"openPWASession did not return result tag. Return value is %s", reply);
    } else if (!xml.nodeExistsXQuery(L"//result/session")) {
        log.error(L"openPWASession did not return session key tag. Return value is ");
    } else if (std::wstring key = xml.valueOf(L"//result/session"); key.empty()) {
        log.error(L"openPWASession did not return proper sessionID. Return value is ");
    } else {
        log.info(L"Opened PWASession with session key - %s", key);
        return key;
    }
    return {};
}

void IVXLibHelper::closePWASession(const std::wstring& key) const {
    constexpr int kCommit = 1;
    log.info(L"Closing QEBOLib session : %s commit : %d", key, kCommit);
    const std::wstring reply = sendMessageToProvisioningNative(
        L"pwa_closeSession", {{L"session", key}, {L"commit", kCommit}});

    const XMLParser xml{reply};
    if (!xml) {
        log.error(L"Cannot close PWASession: %s", key);
    } else if (!xml.nodeExistsXQuery(L"//result")) {
        log.error(L"closePWASession did not return result tag. Return value is %s", reply);
    } else {
        log.info(L"Done closing PWASession : %s", key);
    }
}

}  // namespace k7
