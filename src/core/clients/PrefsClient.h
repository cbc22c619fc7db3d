#pragma once

#include "utils/Types.h"

namespace k7 {

class ExternalGateway;
class XmlElement;

namespace prefsNamespace {

constexpr auto kContainer = L"oqzk.container";
constexpr auto kApp = L"com.orvex.oqz.container";
constexpr auto kNotifications = L"com.orvex.oqz.notifications";

}  // namespace prefsNamespace

// The client of the preferences applet for one application id. Requests are synchronous. A global
// value belongs to the machine, any other to the user. Its const methods are callable from any
// thread.
class PrefsClient {
public:
    PrefsClient(const ExternalGateway& gateway, std::wstring appID);

    // The applet applies the default: no reply gives the empty text.
    std::wstring getValue(const std::wstring& key, const std::wstring& defaultValue = {},
                          bool global = false) const;
    bool setValue(const std::wstring& key, const std::wstring& value, bool global = false) const;
    bool clearValue(const std::wstring& key) const;
    void clearPrefCache(bool global) const;

    // Reads the local configuration file that the applet names.
    bool loadLocalConfig();
    // From memory. Values keep their XML escapes.
    std::wstring getConfigValue(const std::wstring& nameSpace, const std::wstring& key,
                                const std::wstring& defaultValue = {}) const;
    const std::wstring& localConfigText() const { return localConfigText_; }

private:
    std::wstring getLocalConfigXmlPath() const;
    XmlElement newRequest() const;
    std::wstring send(const std::wstring& name, XmlElement request, bool global = false) const;

    const ExternalGateway& gateway_;
    std::wstring appID_;
    std::map<std::wstring, StringMap> config_;
    std::wstring localConfigText_;
};

// Which notifications the user wants. Callable from any thread.
class NotificationPrefs {
public:
    explicit NotificationPrefs(const ExternalGateway& gateway);

    // False for a feature that has no preference.
    bool isFeatureEnabled(const std::wstring& feature) const;

private:
    PrefsClient client_;
};

}  // namespace k7
