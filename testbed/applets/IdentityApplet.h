#pragma once

#include <deque>

#include "testbed/StoreWriter.h"
#include "testbed/host/TestHost.h"
#include "testbed/services/IdentityService.h"

namespace k7::testbed {

// Stands in for the identity library. It replies to a request at once, and posts the outcome
// afterwards. At first nobody is signed in on the machine.
class IdentityApplet {
public:
    static constexpr auto kDeviceId = L"device-0001";
    static constexpr auto kDeviceName = L"Test Machine";
    static constexpr auto kMachineId = L"machine-0001";

    IdentityApplet(TestHost& host, IdentityService& service, StoreWriter& store);

    // As if that user had signed in earlier, or in another process.
    void setDefaultUser(const TestUser& user);
    std::optional<TestUser> defaultUser() const { return state_.lock()->defaultUser; }

    // The next requests to fetch or to store a token end with this code and data.
    void failNext(const std::wstring& code, const std::wstring& data = {}, int count = 1);
    // Keeps the outcomes back until they are released.
    void holdAnswers() { state_.lock()->isHolding = true; }
    void releaseAnswers();

private:
    struct Outcome {
        std::wstring code;
        std::wstring data;
    };
    struct State {
        std::optional<TestUser> defaultUser;
        // The store is written only when the library is about to read it, as few tests need that.
        bool isTokenSaved = false;
        std::deque<Outcome> failures;
        bool isHolding = false;
        std::vector<std::pair<std::wstring, std::wstring>> held;
    };

    void serveSessions();
    std::wstring getDefaultUser();
    std::wstring fetchAccessToken(const Message& request);
    std::wstring storeDeviceToken(const Message& request);
    std::wstring logOut(const Message& request);
    std::wstring setProxyCredentials(const Message& request);

    std::optional<Outcome> nextFailure();
    // Returns the reply that says that the request was taken.
    std::wstring report(const std::wstring& name, const std::wstring& payload);

    TestHost& host_;
    IdentityService& service_;
    StoreWriter& store_;
    Guarded<State> state_;
};

}  // namespace k7::testbed
