#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "testbed/TestUser.h"
#include "testbed/net/HttpServer.h"
#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// Stands in for the identity service: it knows the accounts, issues their tokens, and serves the
// organisations and the jump addresses to whoever holds such a token.
class IdentityService {
public:
    static constexpr auto kOrganizations = "identity.test/ivx/organizations/v2";
    static constexpr auto kJumpToken = "identity.test/ivx/jumptoken/v1";
    // A jump address signs in whoever opens it, so it is a secret too.
    static constexpr auto kJumpUrl = L"https://identity.test/ivx/jump/one-time-s3cr3t";
    static constexpr auto kOrganizationId = L"ORG0001";

    explicit IdentityService(HttpServer& web);

    // Replaces the account with the same device token.
    void enrol(const TestUser& user);
    std::optional<TestUser> userOfDeviceToken(const std::wstring& token) const;
    std::optional<TestUser> userOfAccessToken(const std::string& token) const;
    // By the Authorization header.
    std::optional<TestUser> bearerOf(const HttpCall& call) const;

    // The user's profile as JSON, with a new access token.
    std::wstring issueProfile(const TestUser& user);
    // Changes each profile that is issued from now on; an empty one changes none. A test damages
    // the sign-in's and the token's answers with it.
    void alterProfiles(std::function<std::wstring(std::wstring)> alteration) {
        profileAlteration_.set(std::move(alteration));
    }
    std::wstring lastAccessToken() const { return tokens_.lock()->last; }

    std::atomic<Milliseconds> tokenLifetime{24h};

private:
    struct Tokens {
        std::map<std::wstring, TestUser> byDeviceToken;
        std::map<std::wstring, TestUser> byAccessToken;
        std::wstring last;
    };

    std::wstring profileOf(const TestUser& user);

    Guarded<Tokens> tokens_;
    Guarded<std::function<std::wstring(std::wstring)>> profileAlteration_;
};

}  // namespace k7::testbed
