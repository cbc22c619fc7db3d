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

void answerFeatureRequest(ApplicationContext& context, const ContainerMessage& message,
                          const std::wstring& operation, FeatureSelector select) {
    const XMLParser request{message.xmlData};
    if (!request) {
        log.warn(L"%sRequest : Invalid xml: %s", operation, message.xmlData);
        return;
    }
    const std::wstring requestId = request.valueOf(L"//message/request-id");
    if (requestId.empty()) {
        log.warn(L"%sRequest : Request-Id missing in input xml: %s", operation, message.xmlData);
        return;
    }

    XmlElement answer{L"message", {{L"request-id", requestId}}};
    if (context.isUserSignedIn()) {
        answer.add(L"status", L"success");
        answer.add(L"lastUpdatedTime", context.session.lastUserContextFetchAt.load());
        const std::wstring features = select(context, request);
        if (!features.empty()) answer.addXml(features);
    } else {
        answer.add(L"status", L"failure").add(signInPendingError());
        log.warn(L"%sRequest : User is not signed in: %s", operation, message.xmlData);
    }
    context.commandCenterClient().replyTo(message, L"oqzk.out.response." + operation,
                                          answer.toString());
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
    answerFeatureRequest(context, message, L"GetFeatureDataByDomain", featuresOfDomain);
}

void onGetFeatureDataByIDRequest(ApplicationContext& context, const ContainerMessage& message) {
    answerFeatureRequest(context, message, L"GetFeatureDataByID", featuresById);
}

}  // namespace k7::requests
