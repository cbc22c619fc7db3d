// The analytics events of the UI, the scripts and other processes, on their way to the applet.
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "core/payloads/AnalyticsEvent.h"
#include "messages/handlers/Handlers.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

std::wstring forwardEvent(const std::wstring& eventXml, const std::wstring& eventMessage = {}) {
    return ApplicationContext::getInstance().getExternalGateway().sendSyncMessageToTarget(
        applet::kAnalytics, applet::kVersion,
        eventMessage.empty() ? L"oqzk.analytics.ukq.sendEvent" : eventMessage, eventXml);
}

std::wstring sendAnalyticsForVarnok(const ContainerMessage& message) {
    const XMLParser xml{message.xmlData};
    return forwardEvent(xml.valueOf(L"//data/eventXml"), xml.valueOf(L"//data/eventMessage"));
}

std::wstring sendAnalyticsFromJS(const ContainerMessage& message) {
    const XMLParser xml{message.xmlData};
    if (!xml) return L"true";
    StringMap parameters;
    for (const XMLNode& attribute : xml.getNodeListForXQuery(L"//eventParamData/eventParam/@*")) {
        parameters[attribute.name()] = attribute.text();
    }
    ApplicationContext::getInstance().sendAnalyticsEvent(xml.valueOf(L"//eventCode"), parameters);
    return L"true";
}

std::wstring sendRepairAnalytics(const ContainerMessage& message) {
    log.info(L"Inside SendRepairAnalytics");
    const XMLParser xml{message.xmlData};
    if (!xml) return {};
    const std::wstring name = xml.valueOf(L"/event/eventName");
    const std::wstring source = xml.valueOf(L"/event/eventSource");
    const std::wstring errorType = xml.valueOf(L"/event/errorType");
    const std::wstring errorCode = xml.valueOf(L"/event/errorCode");
    if (name.empty() || source.empty()) {
        log.error(L"Empty arguments passed to SendRepairAnalytics. Return");
        return {};
    }
    log.trace(
        L"In SendRepairAnalytics | Event Name: %s Event Source: %s errorType: %s errorCode: %s",
        name, source, errorType, errorCode);

    const AnalyticsEvent event{
        .parameters = {{L"source", source}, {L"errorType", errorType}, {L"errorCode", errorCode}},
        .eventCode = name};
    log.info(L"Inside SendRepairAnalytics. Response from YJT: %s", forwardEvent(event.toXml()));
    return L"true";
}

}  // namespace

Routes analyticsForwardingRoutes() {
    return {
        {L"SendAnalyticsForVarnok", sendAnalyticsForVarnok},
        {L"oqzk.app.sendAnalyticsRequest", sendAnalyticsForVarnok},
        {L"SendAnalyticsFromJS", sendAnalyticsFromJS},
        {L"SendRepairAnalytics", sendRepairAnalytics},
    };
}

}  // namespace k7::handlers
