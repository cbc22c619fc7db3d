// The asset drive: the user signs in to the asset server, the folder is mounted as a drive, a file
// that the client was started for is opened on it, and the drive is unmounted again.
#include "testbed/Files.h"
#include "testbed/RecordingShell.h"
#include "testbed/Redirector.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testbed;
using namespace testing;
using applet::kNativeUI;

constexpr auto kRemoteName = L"\\\\assets.test@SSL@8443\\dam\\root";
constexpr auto kFile = L"\\k7 asset drive\\brief.txt";

class AssetDrive : public ClientTest {
protected:
    void SetUp() override {
        host.on(kNativeUI, L"IsModalAlertVisible", L"false");
        world.launchAndSignIn();
        host.clear();
    }

    static std::wstring folderXml(const wchar_t* root, const std::wstring& drive = L"K:") {
        return xmlOf(root, {{L"host", L"assets.test"},
                            {L"port", L"8443"},
                            {L"drive", drive},
                            {L"usessl", L"true"},
                            {L"damroot", L"/dam/root"}});
    }
    std::wstring logInAs(const wchar_t* password) {
        return host.send(
            L"KVDSignInButtonClick",
            xmlOf(L"form", {{L"username", SignInApplet::kUser}, {L"password", password}}));
    }
    // A second start of the client for a file of the drive, as a file association makes it.
    void startForFile(const std::wstring& drive) {
        host.send(L"SendKvdPreferenceToBL", folderXml(L"MountArgs", drive));
        const std::wstring input = temporaryFolder() + L"k7-open-asset.xml";
        writeBytes(input, "<kvd_info><KvdPath>\\k7 asset drive\\brief.txt</KvdPath></kvd_info>");
        host.send(L"RelaunchWorkflow", TestHost::launchXml({{L"inputXmlPath", input}}));
    }
    Redirector::Connection mountedOn(const std::wstring& drive) const {
        return {drive, kRemoteName, SignInApplet::kUser, SignInApplet::kPassword};
    }

    Redirector redirector;
    RecordingShell shell;
};

TEST_F(AssetDrive, FromTheSignInToTheUnmount) {
    EXPECT_EQ(host.send(L"OnSignInKvd", folderXml(L"SignInArgs")), L"Success");
    EXPECT_EQ(host.waitFor(kNativeUI, L"CreateKVDView").value(L"//kvdUrl"),
              L"https://assets.test:8443/dam/root");
    host.waitFor(kNativeUI, L"OnKvdLoginScreenLoaded");

    logInAs(L"wrong");
    EXPECT_EQ(host.waitFor(kNativeUI, L"UpdateKVDView").value(L"//errorType"), L"errorAuthFailed");
    EXPECT_THAT(redirector.connections.copy(), IsEmpty());

    // Nothing is remembered yet, so the mount asks for the login first.
    host.send(L"OnMountKvdAssets", folderXml(L"MountArgs"));
    host.waitFor(kNativeUI, L"OnKvdLoginScreenLoaded");
    logInAs(SignInApplet::kPassword);
    host.waitFor(kNativeUI, L"OnKvdDriveMounted");
    EXPECT_THAT(redirector.connections.copy(), ElementsAre(mountedOn(L"K:")));
    host.waitFor(applet::kAppsPanel, L"piiContinueClicked");

    EXPECT_EQ(host.send(L"IsKvdDriveMounted", folderXml(L"IsKvdDriveMounted")), L"K:");
    // The answer comes with a message of its own.
    EXPECT_EQ(host.send(L"FetchUserCredentials", folderXml(L"FetchCredentials")), L"Failure");
    host.waitFor(kNativeUI, L"OnFetchCredentialFound");
    EXPECT_EQ(host.send(L"OnUnMountKvdAssets", folderXml(L"unMountArgs")), L"");
    host.waitFor(kNativeUI, L"OnKvdDriveUnMounted");
    EXPECT_THAT(redirector.connections.copy(), IsEmpty());

    // From now on the stored credentials mount at once.
    host.send(L"OnMountKvdAssets", folderXml(L"MountArgs"));
    host.waitFor(kNativeUI, L"OnKvdDriveMounted");
    EXPECT_THAT(redirector.connections.copy(), ElementsAre(mountedOn(L"K:")));

    host.clear();
    EXPECT_EQ(host.send(L"OnSignOutKvd", folderXml(L"SignOutArgs")), L"Success");
    host.waitFor(kNativeUI, L"OnKvdDriveUnMounted");
    EXPECT_THAT(redirector.connections.copy(), IsEmpty());
    EXPECT_EQ(host.send(L"IsKvdDriveMounted", folderXml(L"IsKvdDriveMounted")), L"");
    EXPECT_EQ(host.send(L"OnUnMountKvdAssets", folderXml(L"unMountArgs")), L"");
    host.settle();
    EXPECT_THAT(host.sent(kNativeUI, L"OnKvdDriveUnMounted"), SizeIs(1));
    EXPECT_THAT(host.sent(kNativeUI, L"OnUnMountFailed"), IsEmpty());
    EXPECT_THAT(shell.opened(), IsEmpty());
}

TEST_F(AssetDrive, AFileIsOpenedOnTheDriveThatHoldsTheFolder) {
    writeBytes(L"C:" + std::wstring{kFile}, "brief");
    redirector.connections.set({mountedOn(L"C:")});
    startForFile(L"Z:");
    EXPECT_THAT(shell.opened(), ElementsAre(L"C:" + std::wstring{kFile}));
}

TEST_F(AssetDrive, AFileIsNotLookedForOnAnotherDrive) {
    // The preferred letter is taken, and holds a file of the same name.
    writeBytes(L"C:" + std::wstring{kFile}, "not the asset");
    world.signInApplet.remembersCredentials = true;
    startForFile(L"C:");
    host.waitFor(kNativeUI, L"OnKvdDriveMounted");
    EXPECT_THAT(redirector.connections.copy(), ElementsAre(mountedOn(L"D:")));
    host.waitFor(kNativeUI, L"OnUriHandlerFailed");

    // Nor on the letter of a mount that failed, though the search found it free.
    redirector.connections.set({});
    redirector.localDrives.set(L"");
    redirector.error = ERROR_BAD_NET_NAME;
    host.clear();
    startForFile(L"C:");
    EXPECT_EQ(host.waitFor(kNativeUI, L"OnMountFailed").value(L"//Error"),
              std::to_wstring(ERROR_BAD_NET_NAME));
    host.waitFor(kNativeUI, L"OnUriHandlerFailed");
    EXPECT_THAT(shell.opened(), IsEmpty());
}

TEST_F(AssetDrive, TheFolderGoesOnThePreferredLetterOrTheNextFreeOne) {
    const struct {
        const wchar_t *preferred, *inUse, *mounted;
    } cases[] = {{L"e:", L"C", L"E:"}, {L"z", L"CZ", L"A:"}, {L"B", L"ABCD", L"E:"}};
    world.signInApplet.remembersCredentials = true;
    for (const auto& [preferred, inUse, mounted] : cases) {
        redirector.connections.set({});
        redirector.localDrives.set(inUse);
        host.clear();
        host.send(L"OnMountKvdAssets", folderXml(L"MountArgs", preferred));
        host.waitFor(kNativeUI, L"OnKvdDriveMounted");
        EXPECT_THAT(redirector.connections.copy(), ElementsAre(mountedOn(mounted))) << preferred;
    }

    // With every letter taken the redirector is not even asked.
    redirector.connections.set({});
    redirector.localDrives.set(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    host.send(L"OnMountKvdAssets", folderXml(L"MountArgs"));
    EXPECT_EQ(host.waitFor(kNativeUI, L"OnMountFailed").value(L"/MountError/Error"),
              std::to_wstring(ERROR_ALREADY_ASSIGNED));
    EXPECT_THAT(redirector.connections.copy(), IsEmpty());
}

TEST_F(AssetDrive, TheLoginViewShowsWhyTheServerRefused) {
    const struct {
        const wchar_t *status, *authStatus, *error;
    } cases[] = {{L"1", L"0", L"errorAuthFailed"},
                 {L"0", L"401", L"errorAuthFailed"},
                 {L"0", L"177", L"errorUnreachableServer"},
                 {L"0", L"191", L"errorProxyAuthRequired"},
                 {L"0", L"98", L"errorHttpSecureFailure"},
                 {L"0", L"67", L"errorOffline"},
                 {L"0", L"503", L"errorGeneric"}};
    for (const auto& [status, authStatus, error] : cases) {
        host.clear();
        EXPECT_EQ(host.send(L"SignInApp_KVDAuthorizeStatus",
                            xmlOf(L"result", {{L"status", status},
                                              {L"authStatus", authStatus},
                                              {L"sessionID", L"s-7"}}),
                            applet::kSignIn),
                  L"");
        EXPECT_EQ(host.waitFor(kNativeUI, L"UpdateKVDView").value(L"//errorType"), error)
            << status << ' ' << authStatus;
        EXPECT_EQ(host.waitFor(applet::kSignIn, L"CloseSession").value(L"/pwaArgs/sessionID"),
                  L"s-7");
    }
    EXPECT_THAT(redirector.connections.copy(), IsEmpty());
}

TEST_F(AssetDrive, CredentialErrorsAreReportedOnlyToAMount) {
    const auto report = [&](const wchar_t* status, const wchar_t* authStatus) {
        return host.send(L"SignInApp_FetchUserCredentialStatus",
                         xmlOf(L"result", {{L"status", status}, {L"authStatus", authStatus}}),
                         applet::kSignIn);
    };
    EXPECT_EQ(report(L"25", L"0"), L"");
    EXPECT_EQ(report(L"0", L"503"), L"");
    host.settle();
    EXPECT_THAT(host.sent(kNativeUI, L"OnFetchCredentialsFailed"), IsEmpty());
    EXPECT_THAT(host.sent(kNativeUI, L"CreateKVDView"), IsEmpty());

    const struct {
        const wchar_t *status, *authStatus, *error;
    } cases[] = {{L"0", L"401", L"KvdAccessDenied"},
                 {L"0", L"503", L"KvdNetworkError"},
                 {L"0", L"7", L"KvdUnknownError"},
                 {L"3", L"0", L"KvdUnknownError"}};
    for (const auto& [status, authStatus, error] : cases) {
        // The applet's own answer to the mount is overtaken by this one.
        host.on(applet::kSignIn, L"FetchUserCredentials", L"<result/>");
        host.send(L"OnMountKvdAssets", folderXml(L"MountArgs"));
        host.clear();
        report(status, authStatus);
        EXPECT_EQ(host.waitFor(kNativeUI, L"OnFetchCredentialsFailed").value(L"//Error"), error)
            << status << ' ' << authStatus;
    }
}

}  // namespace
}  // namespace k7
