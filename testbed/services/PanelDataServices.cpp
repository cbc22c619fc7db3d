#include "testbed/services/PanelDataServices.h"

#include <ctime>

#include "testbed/Files.h"
#include "utils/FileUtils.h"
#include "utils/json/JsonUtils.h"
#include "utils/threads/Clock.h"

namespace k7::testbed {
namespace {

constexpr auto kPanels = R"({"panels":[
{"id":"HomePanel_UI","url":"{BaseURL}/home.html","opxSurfaceList":["HOME_BANNER"]},
{"id":"AppsPanel_UI","url":"{BaseURL}/apps.html","opxSurfaceList":["APPS_OFFER"]}]})";

std::string tomorrow() {
    const __time64_t time = secondsSinceEpoch() + 24h / 1s;
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000+00:00", _gmtime64(&time));
    return text;
}

HttpReply personalData(const HttpCall& call) {
    if (call.header("x-api-key").empty() || !call.header("Authorization").starts_with("Bearer ")) {
        return {.status = 401, .body = R"({"error":"unauthorised"})"};
    }
    const auto request = parseJson(call.body);
    if (!request) return {.status = 400, .body = R"({"error":"not JSON"})"};

    Json::Value answer;
    answer["expirationDTS"] = tomorrow();
    answer["surfaces"] = jsonArray(*request, "surfaceID");
    return {.body = writeJson(answer)};
}

}  // namespace

PanelDataServices::PanelDataServices(HttpServer& web) {
    web.on("GET", kServerData, HttpReply{.body = kPanels});
    web.on("POST", kPersonalData, personalData);
}

PanelDataServices::~PanelDataServices() {
    removeAll(cacheFolder());
}

std::wstring PanelDataServices::cacheFolder() {
    return FileUtils::getLocalAppDataVendorFolder() + L"\\QEBO\\Personalization";
}

}  // namespace k7::testbed
