#pragma once

#include <functional>
#include <memory>

#include "identity/IVXLibHelper.h"
#include "identity/SignInState.h"

namespace k7 {

// Signs the user in, renews the access token and signs the user out. Callable from any thread.
class SignInStateMachine {
public:
    using Listener = std::function<void(SignInWorkflow)>;
    enum class UIEvent {
        LoadEnd = 0,
        NetworkErrorRetry = 1,
        StartAgain = 2,
        ProxyCredentialsGiven = 3
    };
    enum class AllServicesMode { SignIn, Refresh, Relaunch };

    SignInStateMachine(ApplicationContext& context, UserProfileData& profile);
    ~SignInStateMachine();
    void stopThreads();

    SignInState state() const;
    SignInWorkflow workflow() const;
    SignInErrorState errorState() const;
    std::wstring getCurrentSignInScreen() const;
    bool usesAllServices() const;
    IVXLibHelper& identityLibrary();

    void addWorkflowListener(SignInWorkflow workflow, Listener listener);
    void startDefaultSignIn();
    void startWorkflow(SignInWorkflow workflow);
    void setState(SignInState state, SignInWorkflow workflow, SignInErrorState error);
    void processState();
    void closeIVXSession();

    bool isAccessTokenExpired() const;
    void resetTokenAcquisitionTime();
    void onPeriodicRefresh();
    bool fetchAllServicesData(AllServicesMode mode);

    void onIVXResponse(const std::wstring& name, const std::wstring& payload);
    void acknowledgeSyncSignOut();

    void handleSignInError(const std::wstring& code = {}, const std::wstring& data = {});
    void handleViewLoadError(const std::wstring& name, const std::wstring& payload);
    void interruptAutoRetry();

    void handleUIEvents(UIEvent event, const std::wstring& payload = {});
    void onSwitchToIVXScreen(const std::wstring& payload);
    bool onSignInFromOtherProcess(bool restart);
    bool syncWithDefaultUser();
};

}  // namespace k7
