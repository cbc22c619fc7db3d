// The panels' requests for what the services answered, and for fresh feature data.
#include "core/context/ApplicationContext.h"
#include "identity/UserContextDataHandler.h"
#include "messages/handlers/Handlers.h"
#include "messages/workflows/UserData.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

std::wstring getDataforService(const ContainerMessage& message) {
    log.trace(L"getDataforService for Service: %s", message.xmlData);
    const XMLParser request{message.xmlData};
    if (!request) {
        log.warn(L"Invalid XML Passed in getDataforService");
        return {};
    }
    const ServiceData& services = ApplicationContext::getInstance().services;
    const std::wstring error = request.valueOf(L"//Service/error");
    const auto& stored =
        error == L"true" || error == L"1" ? services.serviceErrors : services.serviceXmls;
    std::wstring data = valueIn(*stored.lock(), request.valueOf(L"//Service/name"));
    if (data.empty()) {
        log.info(L"getDataforService: No data found for Service: %s isErrorNode:%s",
                 message.xmlData, error);
    }
    return data;
}

std::wstring refreshSluvaneData(const ContainerMessage& /*message*/) {
    log.trace(L"Inside fetchSluvaneData");
    ApplicationContext::getInstance().initializeSluvane();
    return {};
}

std::wstring fetchVOZData(const ContainerMessage& message) {
    log.trace(L"Inside fetchVOZData");
    auto& context = ApplicationContext::getInstance();
    const std::wstring appID = XMLParser{message.xmlData}.valueOf(L"//data/appID");
    if (!appID.empty()) return UserContextDataHandler{context}.fetchUserContextData(appID);
    return fetchUserContextFromServer(false, true) ? context.services.featuresXml.copy() : L"false";
}

}  // namespace

Routes serviceDataRoutes() {
    return {
        {L"getDataforService", getDataforService},
        {L"refreshSluvaneData", refreshSluvaneData},
        {L"fetchVOZData", fetchVOZData},
    };
}

}  // namespace k7::handlers
