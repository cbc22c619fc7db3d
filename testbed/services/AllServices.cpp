#include "testbed/services/AllServices.h"

#include "utils/StringUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7::testbed {
namespace {

std::wstring serviceXml(const std::wstring& name, const XmlElement& content) {
    return XmlElement{L"service"}.attribute(L"name", name).add(content).toString();
}

}  // namespace

AllServices::AllServices(HttpServer& web, IdentityService& identity, const FeatureService& features)
    : identity_{identity}, features_{features} {
    web.on("GET", kEndpoint, [this](const HttpCall& call) { return answer(call); });
}

void AllServices::setPayload(const std::wstring& service, const std::wstring& payload) {
    services_.lock()->insert_or_assign(service, serviceXml(service, {L"payload", payload}));
}

void AllServices::setError(const std::wstring& service, int status) {
    services_.lock()->insert_or_assign(service,
                                       serviceXml(service, {L"error", {{L"status-code", status}}}));
}

HttpReply AllServices::answer(const HttpCall& call) const {
    const auto user =
        identity_.userOfDeviceToken(StringUtils::UTF8StringToWide(call.header("x-device-token")));
    if (!user || call.header("x-client-secret").empty()) return {.status = 401};

    StringMap services = services_.copy();
    services.emplace(L"ivx", serviceXml(L"ivx", {L"payload", identity_.issueProfile(*user)}));
    services.emplace(L"feature", serviceXml(L"feature", {L"payload", features_.response()}));
    XmlElement document{L"services"};
    for (const auto& [name, service] : services) document.addXml(service);
    return {.body = StringUtils::wideToUTF8String(document.toString())};
}

}  // namespace k7::testbed
