#pragma once

#include <optional>
#include <string>
#include <vector>

#include "utils/Handle.h"

namespace k7::testbed {

// Installs the stand-in "Brevix.dll", and decides what it answers. At first its data is ready, and
// the release line offers the version that is installed.
class FlagService {
public:
    struct Script {
        // What QFInit and QFGetFeatures return.
        int initStatus = 2;
        int listResult = 0;
        std::vector<std::pair<std::string, std::optional<std::string>>> flags;
    };

    static constexpr auto kPreviewFlag = "QZDA_Preview";
    static constexpr auto kReleaseLineFlag = "QZDA_Release";

    FlagService();

    void set(Script script);
    void offerVersion(const std::string& version);
    // Has the session's thread call back, now or as soon as there is a session.
    void deliver(int event);

    // Such as "QFIsFeatureEnabled QZDA_Preview Varnok_Update".
    std::vector<std::string> calls() const;
    static std::wstring libraryPath();

private:
    void write(int event) const;

    Script script_;
    Handle deliver_;
};

}  // namespace k7::testbed
