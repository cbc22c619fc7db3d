// The context's settings, and what the scripts are told of the client when they start.
#include "core/Environment.h"
#include "core/Version.h"
#include "core/clients/Localization.h"
#include "core/clients/PrefsClient.h"
#include "core/context/ApplicationContext.h"
#include "utils/LocaleUtils.h"
#include "utils/OSUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"ApplicationContext"};

uint32_t osBitness() {
    const auto bitness = OSUtils::isWow64Process();
    if (bitness) {
        log.info(L"OS Bitness is: %d", *bitness);
    } else {
        log.error(L"Error getting the OS Bitness.");
    }
    return bitness.value_or(32);
}

XmlElement osDetails() {
    const OSVersion version = OSUtils::getOSVersion();
    const std::wstring withBuild = std::to_wstring(version.major) + L"." +
                                   std::to_wstring(version.minor) + L"." +
                                   OSUtils::getOSVersionInfo();
    return {L"osDetails",
            {{L"osName", L"win"},
             {L"osVersion", withBuild},
             {L"osServicePackVersion", version.servicePack},
             {L"osWithBitness", L"win" + std::to_wstring(osBitness())},
             {L"deviceOSName", OSUtils::getOSName(version)},
             {L"deviceOSVersion", OSUtils::getOSVersionString(version)},
             {L"deviceOSLocale", LocaleUtils::getUILocale()}}};
}

}  // namespace

std::wstring ApplicationContext::getConfigValue(const std::wstring& key,
                                                const std::wstring& fallback) {
    return getContainerPrefs().getConfigValue(prefsNamespace::kContainer, key, fallback);
}

std::wstring ApplicationContext::getLocalConfigText() {
    return getContainerPrefs().localConfigText();
}

std::wstring ApplicationContext::getPanelsInitData() {
    return panelsInitData_.get([this] {
        return xmlOf(L"panelsInitData",
                     {{L"locale", localeString().get()},
                      {L"ivxEnv", launch.environment.copy()},
                      {L"ivxClientID", identityClientId()},
                      {L"productName", L"Tessaly"},
                      {L"productVersion", getLibraryVersion()},
                      {L"machineDeviceToken", devicePush.machineDeviceToken.copy()},
                      {L"platform", L"windows"},
                      osDetails()});
    });
}

std::wstring ApplicationContext::getHostInitData() const {
    return xmlOf(L"hostInitData");
}

std::wstring ApplicationContext::identityClientId() const {
    return Environment::clientId(launch.environment.copy());
}

std::wstring ApplicationContext::buildClientIdQuery(std::wstring url) const {
    if (url.empty()) return url;
    const size_t mark = url.find(L'?');
    if (mark == url.npos) {
        url += L'?';
    } else if (mark + 1 < url.size()) {
        url += L'&';
    }
    return url + L"client_id=" + identityClientId();
}

}  // namespace k7
