#include "core/clients/PrefsClient.h"

#include "core/host/ExternalGateway.h"
#include "utils/FileUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

constexpr auto kSuccess = L"Success";

// The preference that decides whether a feature's notifications are shown.
const StringMap kFeaturePreferences{
    {L"files.notification", L"files.general.showTrayNotifications"}};

}  // namespace

PrefsClient::PrefsClient(const ExternalGateway& gateway, std::wstring appID)
    : gateway_{gateway}, appID_{std::move(appID)} {}

std::wstring PrefsClient::getValue(const std::wstring& key, const std::wstring& defaultValue,
                                   bool global) const {
    return send(
        L"GetValue",
        newRequest().add(L"key", key).add(L"default", defaultValue).add(L"encrypted", false),
        global);
}

bool PrefsClient::setValue(const std::wstring& key, const std::wstring& value, bool global) const {
    XmlElement request = newRequest();
    request.add(L"key", key).add(L"value", value).add(L"encrypted", false).add(L"persist", true);
    return send(L"SetValue", request, global) == kSuccess;
}

bool PrefsClient::clearValue(const std::wstring& key) const {
    return send(L"ClearValue", newRequest().add(L"key", key).add(L"encrypted", false)) == kSuccess;
}

void PrefsClient::clearPrefCache(bool global) const {
    send(L"ClearPrefCache", newRequest().add(L"encrypted", false), global);
}

std::wstring PrefsClient::getLocalConfigXmlPath() const {
    return XMLParser{send(L"GetLocalConfigXmlPath", newRequest())}.valueOf(L"//output");
}

bool PrefsClient::loadLocalConfig() {
    const std::wstring path = getLocalConfigXmlPath();
    XMLParser file;
    if (path.empty() || !file.initWithXMLPath(path)) return false;
    localConfigText_ = FileUtils::readFileUTF8(path).value_or(L"");

    for (const XMLNode& nameSpace :
         file.getNodeListForXQuery(L"//K7Config/config/namespace[@name]")) {
        StringMap& settings = config_[nameSpace.attribute(L"name")];
        for (const XMLNode& setting : nameSpace.select(L"*[node()]")) {
            const std::wstring value = file.getNodeXMLString(setting);
            if (!value.empty()) settings.emplace(setting.attribute(L"name"), value);
        }
    }
    return true;
}

std::wstring PrefsClient::getConfigValue(const std::wstring& nameSpace, const std::wstring& key,
                                         const std::wstring& defaultValue) const {
    const auto settings = config_.find(nameSpace);
    if (settings == config_.end()) return defaultValue;
    const auto setting = settings->second.find(key);
    return setting == settings->second.end() ? defaultValue : setting->second;
}

XmlElement PrefsClient::newRequest() const {
    return {L"k7prefs", {{L"appID", appID_}}};
}

std::wstring PrefsClient::send(const std::wstring& name, XmlElement request, bool global) const {
    if (global) request.add(L"global", true);
    return gateway_.sendMessage({.targetType = targetType::kApplet,
                                 .targetID = applet::kPreferences,
                                 .targetVersion = applet::kVersion,
                                 .sourceID = gateway_.appletID(),
                                 .sourceVersion = gateway_.appletVersion(),
                                 .sourceInstanceID = gateway_.appletInstanceID(),
                                 .message = name,
                                 .xmlData = request.toString()});
}

NotificationPrefs::NotificationPrefs(const ExternalGateway& gateway)
    : client_{gateway, prefsNamespace::kNotifications} {}

bool NotificationPrefs::isFeatureEnabled(const std::wstring& feature) const {
    const auto key = kFeaturePreferences.find(feature);
    return key != kFeaturePreferences.end() && client_.getValue(key->second, L"1") == L"1";
}

}  // namespace k7
