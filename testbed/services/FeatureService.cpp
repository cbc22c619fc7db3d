#include "testbed/services/FeatureService.h"

#include "utils/StringUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7::testbed {
namespace {

XmlElement entryOf(const std::wstring& id, const std::wstring& state) {
    XmlElement entry{L"feature-entry"};
    entry.attribute(L"id", FeatureService::kIdPrefix + id).attribute(L"state", state);
    return entry;
}

HttpReply replyTo(const std::optional<TestUser>& user, const std::wstring& document) {
    if (!user) return {.status = 401};
    return {.body = StringUtils::wideToUTF8String(document)};
}

}  // namespace

FeatureService::FeatureService(HttpServer& web, const IdentityService& identity) {
    web.on("GET", kFeatures, [this, &identity](const HttpCall& call) {
        return replyTo(identity.userOfAccessToken(call.header("x-user-token")), response());
    });
    web.on("GET", kMarketing, [&identity](const HttpCall& call) {
        return replyTo(identity.bearerOf(call), marketingResponse());
    });
}

void FeatureService::set(const std::wstring& id, const std::wstring& state,
                         const std::wstring& data) {
    XmlElement entry = entryOf(id, state);
    if (!data.empty()) entry.add(L"data", data);
    entries_.lock()->insert_or_assign(id, entry.toString());
}

void FeatureService::setXml(const std::wstring& id, const std::wstring& state,
                            const std::wstring& dataXml) {
    XmlElement entry = entryOf(id, state);
    entry.addXml(L"<data>" + dataXml + L"</data>");
    entries_.lock()->insert_or_assign(id, entry.toString());
}

std::wstring FeatureService::response() const {
    XmlElement response{L"feature-response"};
    for (const auto& [id, entry] : entries_.copy()) response.addXml(entry);
    return response.toString();
}

std::wstring FeatureService::marketingResponse() {
    return xmlOf(L"context-response", {{L"context-data", kMarketingContext}});
}

}  // namespace k7::testbed
