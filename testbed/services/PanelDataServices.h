#pragma once

#include "testbed/net/HttpServer.h"

namespace k7::testbed {

// Stands in for the static content server and the personalisation service. The latter's answer
// lists the surfaces that it was asked for, and is good for a day.
class PanelDataServices {
public:
    static constexpr auto kServerData = "content.test/qz/oqz/serverPanelsData.json";
    static constexpr auto kPersonalData = "personal.test/v1/fetchcontent";
    static constexpr auto kPersonalDataUrl = L"https://personal.test/v1/fetchcontent";

    explicit PanelDataServices(HttpServer& web);
    // Also removes the copies that the library keeps of the answers.
    ~PanelDataServices();

    // Where the library keeps those, in a folder for each user.
    static std::wstring cacheFolder();
};

}  // namespace k7::testbed
