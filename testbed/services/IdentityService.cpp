#include "testbed/services/IdentityService.h"

#include "utils/StringUtils.h"
#include "utils/json/JsonUtils.h"

namespace k7::testbed {
namespace {

using StringUtils::wideToUTF8String;

std::optional<TestUser> find(const std::map<std::wstring, TestUser>& users,
                             const std::wstring& token) {
    const auto found = users.find(token);
    return found == users.end() ? std::nullopt : std::optional{found->second};
}

}  // namespace

IdentityService::IdentityService(HttpServer& web) {
    const auto toBearers = [this](std::string body) {
        return [this, body](const HttpCall& call) {
            const bool isKnown = userOfAccessToken(call.parameter("bearer_token")).has_value();
            return isKnown ? HttpReply{.body = body} : HttpReply{.status = 401};
        };
    };
    web.on("GET", kOrganizations,
           toBearers(R"([{"orgRef":{"ident":")" + wideToUTF8String(kOrganizationId) + R"("}}])"));
    web.on("POST", kJumpToken, toBearers(R"({"jump":")" + wideToUTF8String(kJumpUrl) + R"("})"));
}

void IdentityService::enrol(const TestUser& user) {
    tokens_.lock()->byDeviceToken[user.deviceToken()] = user;
}

std::optional<TestUser> IdentityService::userOfDeviceToken(const std::wstring& token) const {
    return find(tokens_.lock()->byDeviceToken, token);
}

std::optional<TestUser> IdentityService::userOfAccessToken(const std::string& token) const {
    return find(tokens_.lock()->byAccessToken, StringUtils::UTF8StringToWide(token));
}

std::optional<TestUser> IdentityService::bearerOf(const HttpCall& call) const {
    constexpr std::string_view kScheme = "Bearer ";
    const std::string header = call.header("Authorization");
    if (!header.starts_with(kScheme)) return std::nullopt;
    return userOfAccessToken(header.substr(kScheme.size()));
}

std::wstring IdentityService::issueProfile(const TestUser& user) {
    std::wstring profile = profileOf(user);
    const auto alteration = profileAlteration_.copy();
    return alteration ? alteration(std::move(profile)) : profile;
}

std::wstring IdentityService::profileOf(const TestUser& user) {
    const auto tokens = tokens_.lock();
    tokens->last = L"access-s3cr3t-" + std::to_wstring(tokens->byAccessToken.size() + 1);
    tokens->byAccessToken[tokens->last] = user;

    Json::Value profile;
    for (const auto& [name, value] :
         std::map<std::string, std::wstring>{{"userId", user.id},
                                             {"email", user.email},
                                             {"name", user.displayName()},
                                             {"displayName", user.displayName()},
                                             {"first_name", user.firstName},
                                             {"last_name", user.lastName},
                                             {"countryCode", L"GB"},
                                             {"account_type", user.accountType},
                                             {"access_token", tokens->last},
                                             {"refresh_token", L"refresh-s3cr3t"}}) {
        profile[name] = wideToUTF8String(value);
    }
    profile["expires_in"] = Json::Int64{tokenLifetime.load().count()};
    return writeWideJson(profile);
}

}  // namespace k7::testbed
