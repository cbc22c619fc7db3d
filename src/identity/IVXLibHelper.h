#pragma once

#include <initializer_list>
#include <optional>

#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;
class UserProfileData;
class XMLParser;
class XmlElement;

// What the identity library reports some time after it took a request.
struct IdentityAnswer {
    static constexpr auto kTokenFetched = L"success";
    static constexpr auto kTokenStored = L"USER_AUTH_SUCCESS";

    std::wstring code;  // Empty when the answer could not be read.
    std::wstring data;
};

// The client of the identity library, which the host runs as an applet. Each operation blocks until
// the applet has replied. The sign-in state machine's instance holds the one long-lived session;
// any other instance serves the operations that need none. Callable from any thread.
class IVXLibHelper {
public:
    explicit IVXLibHelper(ApplicationContext& context) : context_{context} {}

    void loadNativeApplet() const;
    bool unloadNativeApplet() const;

    // Fills in the device id, device name and machine id, as far as they can be read.
    bool getDeviceID(UserProfileData& profile) const;
    bool setLicenseAgreement(const std::wstring& userId, const std::wstring& locale) const;
    void setProxyCredentials(const std::wstring& user, const std::wstring& password,
                             bool saveOnDisk) const;

    // Closes the long-lived session, if there is one. It stays when the library refuses.
    void closeIVXSession();

    // These open the long-lived session when there is none yet.
    enum class Also { Nothing, FetchAccessToken, ReadDeviceToken };
    bool loadDefaultUser(const std::wstring& environment, UserProfileData& profile, Also also);
    bool storeDeviceToken(const std::wstring& environment, const std::wstring& deviceId,
                          const std::wstring& deviceToken);
    bool storeDeviceTokenAndUserProfile(const std::wstring& environment,
                                        const std::wstring& deviceId,
                                        const std::wstring& deviceToken,
                                        const std::wstring& profileJson);

    // True when the request was taken. Its outcome comes as a message, for the callbacks below.
    bool fetchAccessTokenForCurrentUser(const UserProfileData& profile) const;
    bool logOutCurrentUser(const UserProfileData& profile) const;

    static IdentityAnswer fetchAccessTokenCallback(const std::wstring& payload,
                                                   UserProfileData& profile);
    static IdentityAnswer storeDeviceTokenCallback(const std::wstring& payload,
                                                   UserProfileData& profile);
    static bool logOutUserForClientCallback(const std::wstring& payload);

private:
    struct Session {
        std::wstring key;
        std::wstring environment = L"PROD";
    };
    class DeviceSession;

    std::wstring sendMessageToProvisioningNative(const wchar_t* command,
                                                 std::initializer_list<XmlElement> arguments) const;
    std::wstring sendAppletCommand(const wchar_t* command) const;

    std::optional<std::wstring> sessionFor(const std::wstring& environment);
    std::optional<std::wstring> openIVXSession(const std::wstring& environment) const;
    void registerClientToGroup(const std::wstring& environment, const std::wstring& key) const;
    bool closeIVXLibSession(const std::wstring& key) const;
    std::wstring openPWASession() const;
    void closePWASession(const std::wstring& key) const;

    bool getDefaultUserForClientId(const Session& session, UserProfileData& profile) const;
    bool fetchAccessToken(const Session& session, const std::wstring& userId) const;
    bool logOutForClient(const Session& session, const std::wstring& userId) const;

    ApplicationContext& context_;
    // Held across the open and the close of the session, so that two threads never open one each
    // and a closing session is not handed out. Those are synchronous sends to the identity library,
    // which the host delivers on the calling thread, and which never wait for another thread of the
    // library. It is taken with no other lock held, and none is taken under it.
    Guarded<Session> session_;
};

}  // namespace k7
