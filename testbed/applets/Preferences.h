#pragma once

#include <optional>

#include "testbed/host/TestHost.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// Stands in for the preferences applet, with the local configuration file that it names.
class Preferences {
public:
    static constexpr auto kContainer = L"oqzk.container";
    static constexpr auto kApp = L"com.orvex.oqz.container";

    explicit Preferences(TestHost& host);
    ~Preferences();

    // A setting of the local configuration. The library reads that once, so set it before the
    // launch.
    void configure(const std::wstring& key, const std::wstring& value,
                   const std::wstring& nameSpace = kContainer);

    // The stored preferences. The user's and the machine's are not kept apart.
    void set(const std::wstring& appID, const std::wstring& key, const std::wstring& value);
    std::optional<std::wstring> get(const std::wstring& appID, const std::wstring& key) const;

private:
    std::wstring writeLocalConfig();

    Guarded<std::map<std::wstring, StringMap>> config_;
    Guarded<std::map<std::pair<std::wstring, std::wstring>, std::wstring>> values_;
    // The folder of the file, once there is one, and what the file holds.
    struct File {
        std::wstring folder;
        std::wstring text;
    };
    Guarded<File> file_;
};

}  // namespace k7::testbed
