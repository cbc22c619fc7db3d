// Takes the real DLL through a client's life among the stand-ins, from its launch to its quit, and
// prints a short account of it. Exits with 1 when a step does not happen, or when a log line holds
// a token, secret or password. Usage: run_client.exe [--verbose], which prints every message and
// log line besides.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "testbed/World.h"
#include "testbed/net/Peers.h"
#include "testbed/run/Account.h"
#include "utils/StringUtils.h"

namespace k7::testbed {
namespace {

using StringUtils::wideToUTF8String;

constexpr auto kBootstrap = L"TessalySet-Up.exe";
constexpr auto kNoSignature = L"lacks the maker's signature";

std::string narrow(const std::wstring& text) {
    return wideToUTF8String(text);
}

void expect(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error{what};
}

std::string upTo(const std::wstring& text, wchar_t end) {
    return narrow(text.substr(0, text.find(end)));
}

// How much of the package the download has asked the package service for so far, each byte once.
size_t requestedBytes(const HttpServer& web, size_t total) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const HttpCall& call : web.calls("GET", ClientUpdate::kAssetPattern)) {
        ranges.push_back(call.range().value_or(std::pair<uint64_t, uint64_t>{0, UINT64_MAX}));
    }
    std::ranges::sort(ranges);
    uint64_t covered = 0;
    uint64_t next = 0;
    for (const auto& [first, last] : ranges) {
        const uint64_t end = std::min<uint64_t>(last, total - 1) + 1;
        if (total == 0 || end <= std::max(first, next)) continue;
        covered += end - std::max(first, next);
        next = end;
    }
    return static_cast<size_t>(covered);
}

// A message that a road of the library sends, by its receiver and name.
struct Landmark {
    const wchar_t* receiver;
    const wchar_t* name;
};

// Finds the landmarks in this order among the messages sent from `from` on, others between them,
// or throws naming the first that is missing.
void expectInOrder(const TestHost& host, size_t from, std::initializer_list<Landmark> landmarks,
                   const std::string& road) {
    const std::vector<Message> sent = host.sent();
    size_t at = from;
    for (const Landmark& landmark : landmarks) {
        while (at < sent.size() &&
               (sent[at].receiver() != landmark.receiver || sent[at].message != landmark.name)) {
            ++at;
        }
        expect(at < sent.size(), road + " sent no " + narrow(landmark.name) + " to " +
                                     narrow(landmark.receiver) + " in its turn");
        ++at;
    }
}

size_t indexOf(const TestHost& host, const std::wstring& name) {
    const std::vector<Message> sent = host.sent();
    const auto found = std::ranges::find(sent, name, &Message::message);
    expect(found != sent.end(), "the library sent no " + narrow(name));
    return static_cast<size_t>(found - sent.begin());
}

std::optional<Message> serviceRequest(const TestHost& host, const std::wstring& action) {
    for (const Message& request : host.sent(L"sendMessageToService")) {
        if (request.value(L"/action/actionType") == action) return request;
    }
    return std::nullopt;
}

// The whole run: a client that starts with its window open, signs in, is signed out, and updates
// itself at the next sign-in. Each step waits for what shows that it happened.
class Run {
public:
    explicit Run(bool verbose) {
        if (verbose) world.host.setEcho(Transcript::Echo::Everything);
        world.siblings.install();
        world.store.saveProxyCredentials(kProxyUser, kProxyPassword);
        world.prepareSelfUpdate();
        world.features.set(L"PanelsOPXData", L"ENABLED", PanelDataServices::kPersonalDataUrl);
        world.programs.startDesktopApp();
    }

    void play() {
        account.step("launch", [&] { return launch(); });
        account.step("sign-in page", [&] { return upTo(world.signInPage.awaitShown(), L'?'); });
        account.step("signed in", [&] { return signInFirst(); });
        account.step("panels data", [&] { return panelsData(); });
        account.step("siblings", [&] { return siblingsSignedIn(); });
        account.step("signed out", [&] { return signOut(); });
        account.step("update offered", [&] { return offerUpdate(); });
        account.step("download", [&] { return download(); });
        account.step("package checked", [&] { return checkPackage(); });
        account.step("bootstrap program", [&] { return driveBootstrap(); });
        account.step("full quit", [&] { return quit(); });
        account.step("finalize", [&] { return finalize(); });
    }

    Account account;

private:
    std::string launch() {
        world.launch();
        expectInOrder(host, 0,
                      {{applet::kViewHost, L"SetProxyCredentials"},
                       {targetType::kCore, L"ProcessCommandLine"},
                       {targetType::kCore, L"GetCurrentApplicationVersion"},
                       {applet::kAnalytics, L"oqzk.analytics.ukq.addGlobalParams"},
                       {targetType::kCore, L"LoadApplet"},
                       {targetType::kCommandCenter, L"OQZK.CmdCntr.registerMsg"},
                       {targetType::kCore, L"LoadApplet"},
                       {applet::kLocalization, L"GetLocaleForApplet"},
                       {Panels::kApps, L"ProcessCommandLine"},
                       {applet::kIdentity, L"pwa_getDeviceID"},
                       {applet::kIdentity, L"pwa_setProxyCredentialsInIVXLibSession"},
                       {applet::kNativeUI, L"EnableQuit"}},
                      "the launch workflow");
        for (const wchar_t* applet :
             {applet::kSignIn, applet::kIdentity, Panels::kHome, Panels::kApps, Panels::kAssets}) {
            expect(world.core.isLoaded(applet), narrow(applet) + " was not loaded");
        }
        waitUntil("both sibling processes", [&] {
            return world.siblings.processId(L"PELA") != 0 && world.siblings.processId(L"QZNP") != 0;
        });
        return "BeginWorkflow: its messages in order; 5 applets, Pellora.exe and QZNProcess.exe up";
    }

    // Through the page that is on screen.
    void signIn(const TestUser& user) {
        world.signInPage.signIn(user);
        world.awaitSignedIn();
        const std::wstring email = XMLParser{host.send(L"GetUserProfileXml")}.valueOf(L"//Email");
        expect(email == user.email, "the profile holds " + narrow(email));
    }

    std::string signInFirst() {
        signIn(kAda);
        host.waitFor(Panels::kApps, L"SignInComplete");
        expectInOrder(host, indexOf(host, L"SetPersonGuid"),
                      {{applet::kPreferences, L"SetPersonGuid"},
                       {applet::kAnalytics, L"SetPersonGuid"},
                       {applet::kNativeUI, L"SigningIn"},
                       {applet::kNativeUI, L"DestroyIvxView"},
                       {applet::kIdentity, L"pwa_setLicenseAgreementInformation"},
                       {Panels::kApps, L"ProcessCommandLine"},
                       {applet::kNotificationEngine, L"RegisterObservers"},
                       {applet::kNotificationEngine, L"RegisterObservers"},
                       {applet::kNotificationEngine, L"RegisterObservers"},
                       {applet::kNotificationEngine, L"RegisterObservers"},
                       {Panels::kApps, L"SignInComplete"},
                       {applet::kAnalytics, L"proxyCredentialsUpdated"},
                       {targetType::kCommandCenter, L"any.zrws.app.SignedIn"}},
                      "the load after the sign-in");
        expect(host.logged(L"Update not available"), "the update check at sign-in did not end");
        return narrow(kAda.email) + " through the page; no update; observers, SignInComplete";
    }

    std::string panelsData() {
        const Message data = host.waitFor(applet::kNativeUI, L"PanelsData");
        const std::wstring server = data.value(L"/data/serverPanelsData");
        const std::wstring personal = data.value(L"/data/opxPanelsData");
        expect(!server.empty() && !personal.empty(), "a half of the panels data is missing");
        return "PanelsData: " + std::to_string(server.size()) + " characters from the content " +
               "service, " + std::to_string(personal.size()) + " personalised";
    }

    std::string siblingsSignedIn() {
        const CommandCenter& center = world.commandCenter;
        const auto awaitDelivery = [&](const wchar_t* code, const wchar_t* name) {
            waitUntil(narrow(code) + " to take " + narrow(name),
                      [&] { return center.hasDelivered(code, name); });
        };
        awaitDelivery(L"PELA", L"sync.in.request.auth.grant");
        awaitDelivery(L"PELA", L"any.zrws.app.SignedIn");
        awaitDelivery(L"QZNP", L"any.zrws.app.SignedIn");
        return "Pellora.exe took sync.in.request.auth.grant; both took any.zrws.app.SignedIn";
    }

    std::string signOut() {
        world.signOut();
        world.signInPage.awaitShown();
        return "the sign-in page is back";
    }

    std::string offerUpdate() {
        world.update.publish();
        signIn(kBen);
        world.update.awaitRest(SelfUpdateState::WaitForChoice);
        const Message offer = world.update.awaitOffer();
        const std::wstring version = offer.value(L"//releaseNotesInfo/version");
        expect(version == ClientUpdate::kVersion, "the offer names " + narrow(version));
        expect(!offer.value(L"//releaseNotesText").empty(), "the offer has no release notes");
        return narrow(kBen.email) + " signed in, and " + narrow(version) +
               " is offered with its release notes";
    }

    std::string download() {
        host.send(L"onInstallSelfUpdateClick");
        const size_t total = world.update.packageSize();
        waitUntil("the start of the bootstrap program", [&] {
            account.progress("download", requestedBytes(world.web, total), total);
            return serviceRequest(host, L"createProcess").has_value();
        });
        const size_t requested = requestedBytes(world.web, total);
        account.progress("download", requested, total);
        expect(requested >= total, "the package was not downloaded whole");
        return std::to_string(world.web.calls("GET", ClientUpdate::kAssetPattern).size()) +
               " requests for the bootstrap package";
    }

    std::string checkPackage() {
        expect(!host.logged(kNoSignature), "the downloaded program was refused");
        const StringList start = world.programs.awaitEntry(kBootstrap);
        expect(!start.empty() && start.front().starts_with(World::kTemporaryFolder) &&
                   start.front().find(L"\\QZNRQ\\") != std::wstring::npos,
               "the program that started is not the downloaded one");
        return narrow(kBootstrap) + " carries the maker's signature; the update service ran it";
    }

    std::string driveBootstrap() {
        const XMLParser order{world.programs.awaitEntry(L"received", 0).front()};
        const std::wstring name = order.valueOf(L"/message/name");
        expect(name == L"START_OQZ_UPDATE", "the pipe carried " + narrow(name));
        world.update.awaitScreen(L"//ProgressInfo[status!='error']/progressVal", L"100");
        host.waitForLog(L"Message Received for Quiting");
        StringList shown;
        for (const Message& screen : host.sent(L"SelfUpdateMessage")) {
            XMLParser{screen.xmlData}.stringValueListForXQuery(L"//progressVal", shown);
        }
        return narrow(name) + " over the pipe; progress " + narrow(StringUtils::join(shown, L" ")) +
               "; QUIT";
    }

    std::string quit() {
        world.update.awaitQuit();
        expectInOrder(host, indexOf(host, L"ForceQuit"),
                      {{applet::kLibrary, L"ForceQuit"},
                       {targetType::kCommandCenter, L"any.oqzk.app.ShuttingDown"},
                       {targetType::kCommandCenter, L"sync.in.request.app.shutdown"},
                       {targetType::kCommandCenter, L"qzlibraries.service.TerminateServiceRequest"},
                       {targetType::kCommandCenter, L"qznprocess.TerminateServiceRequest"},
                       {Panels::kApps, L"ShuttingDown"},
                       {targetType::kCore, L"UnloadApplet"},
                       {applet::kViewHost, L"DeleteView"},
                       {applet::kIdentity, L"pwa_closeIVXLibSession"},
                       {targetType::kProcessExe, L"Quit"}},
                      "the full quit");
        expect(host.sent(targetType::kProcessExe, L"Quit").front().xmlData == L"</Quit>",
               "the host got another quit");
        for (const wchar_t* applet :
             {Panels::kHome, Panels::kApps, Panels::kAssets, applet::kIdentity}) {
            expect(!world.core.isLoaded(applet), narrow(applet) + " is still loaded");
        }
        world.siblings.awaitExit(L"PELA");
        world.siblings.awaitExit(L"QZNP");
        expect(host.send(L"CanQuitNow") == L"true", "CanQuitNow does not answer true");
        return "ForceQuit: siblings ended, panels and identity applet unloaded, Quit to the host";
    }

    std::string finalize() {
        host.finalize();
        const StringList faults = host.faults();
        for (const std::wstring& fault : faults) std::printf("  %s\n", narrow(fault).c_str());
        expect(faults.empty(), "a log line holds a secret, or an exception was caught");
        return std::to_string(host.logLines().size()) +
               " log lines, none with a token, secret or password";
    }

    World world{Library::load()};
    TestHost& host = world.host;
};

}  // namespace
}  // namespace k7::testbed

int main(int argc, char** argv) try {
    const bool verbose = argc == 2 && std::strcmp(argv[1], "--verbose") == 0;
    if (argc > 1 && !verbose) {
        std::printf("usage: run_client.exe [--verbose]\n");
        return 2;
    }
    k7::testbed::Run run{verbose};
    try {
        run.play();
    } catch (const std::exception& exception) {
        std::printf("%s\n", exception.what());
        return 1;
    }
    std::printf("%d steps in %.1f s\n", run.account.steps(), run.account.seconds());
    return 0;
} catch (const std::exception& exception) {
    std::printf("FAILED: %s\n", exception.what());
    return 1;
}
