// Other processes ask for configuration values and for the user's feature data.
#include "core/clients/PrefsClient.h"
#include "processes/CommandCenterClient.h"
#include "processes/requests/Requests.h"
#include "utils/xml/XMLParser.h"

namespace k7::requests {
namespace {

// The text of a "features" document, or nothing to add.
using FeatureSelector = std::wstring (*)(const ApplicationContext& context,
                                         const XMLParser& request);

// What tells the two requests apart. Their log lines are whole texts, as the host receives them.
struct FeatureRequest {
    const wchar_t* answerName;
    FeatureSelector select;
    LogFormat<std::wstring> invalidXml;
    LogFormat<std::wstring> requestIdMissing;
    LogFormat<std::wstring> notSignedIn;
};

std::wstring featuresOfDomain(const ApplicationContext& context, const XMLParser& request) {
    const std::wstring domain = request.valueOf(L"//message/domain");
    if (!domain.empty()) return context.buildFeaturesXml(domain);
    log.warn(L"GetFeatureDataByDomainRequest : DomainName missing in input xml: %s",
             request.getXMLString());
    return {};
}

std::wstring featuresById(const ApplicationContext& context, const XMLParser& request) {
    XmlElement features{L"features"};
    for (const XMLNode& id : request.getNodeListForXQuery(L"//features/id")) {
        const std::wstring entry = context.getFeatureEntryXml(id.text());
        if (!entry.empty()) features.addXml(entry);
    }
    return features.toString();
}

constexpr FeatureRequest kByDomain{
    L"oqzk.out.response.GetFeatureDataByDomain", featuresOfDomain,
    L"GetFeatureDataByDomainRequest : Invalid xml: %s",
    L"GetFeatureDataByDomainRequest : Request-Id missing in input xml: %s",
    L"GetFeatureDataByDomainRequest : User is not signed in: %s"};

constexpr FeatureRequest kById{L"oqzk.out.response.GetFeatureDataByID", featuresById,
                               L"GetFeatureDataByIDRequest : Invalid xml: %s",
                               L"GetFeatureDataByIDRequest : Request-Id missing in input xml: %s",
                               L"GetFeatureDataByIDRequest : User is not signed in: %s"};

void answerFeatureRequest(ApplicationContext& context, const ContainerMessage& message,
                          const FeatureRequest& kind) {
    const XMLParser request{message.xmlData};
    if (!request) {
        log.warn(kind.invalidXml, message.xmlData);
        return;
    }
    const std::wstring requestId = request.valueOf(L"//message/request-id");
    if (requestId.empty()) {
        log.warn(kind.requestIdMissing, message.xmlData);
        return;
    }

    XmlElement answer{L"message", {{L"request-id", requestId}}};
    if (context.isUserSignedIn()) {
        answer.add(L"status", L"success");
        answer.add(L"lastUpdatedTime", context.session.lastUserContextFetchAt.load());
        const std::wstring features = kind.select(context, request);
        if (!features.empty()) answer.addXml(features);
    } else {
        answer.add(L"status", L"failure").add(signInPendingError());
        log.warn(kind.notSignedIn, message.xmlData);
    }
    context.commandCenterClient().replyTo(message, kind.answerName, answer.toString());
}

}  // namespace

XmlElement signInPendingError() {
    return XmlElement{L"error"}
        .attribute(L"id", L"SignInPending")
        .attribute(L"msg", L"User is not signed in");
}

void onGetConfigParamRequest(ApplicationContext& context, const ContainerMessage& message) {
    const XMLParser request{message.xmlData};
    if (!request) return;
    const std::wstring name = request.valueOf(L"/request/responseMessageName");
    const std::wstring value = context.getContainerPrefs().getConfigValue(
        request.valueOf(L"/request/namespace"), request.valueOf(L"/request/key"));
    const std::wstring response =
        xmlOf(L"response", {{L"type", name},
                            {L"requestid", request.valueOf(L"/request/requestid")},
                            {L"value", value}});
    // Peers listen for it at either address.
    context.commandCenterClient().sendToFileSync(name, response);
    context.commandCenterClient().sendToCommandCenter(name, response);
}

void onGetFeatureDataByDomainRequest(ApplicationContext& context, const ContainerMessage& message) {
    answerFeatureRequest(context, message, kByDomain);
}

void onGetFeatureDataByIDRequest(ApplicationContext& context, const ContainerMessage& message) {
    answerFeatureRequest(context, message, kById);
}

}  // namespace k7::requests
