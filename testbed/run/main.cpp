// Takes the real DLL through a client's life among the stand-ins, from its launch to its quit, and
// prints a short account of it. Exits with 1 when a step does not happen, or when a log line holds
// a token, secret or password. Usage: run_client.exe [--verbose], which prints every message and
// log line besides.
#include <cstdio>
#include <cstring>

#include "testbed/World.h"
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

// What the package download has asked the package service for so far.
size_t requestedBytes(const HttpServer& web, size_t total) {
    size_t bytes = 0;
    for (const HttpCall& call : web.calls("GET", ClientUpdate::kAssetPattern)) {
        const auto range = call.range();
        if (!range) return total;
        bytes +=
            static_cast<size_t>(std::min<uint64_t>(range->second, total - 1) - range->first + 1);
    }
    return bytes;
}

std::optional<Message> serviceRequest(const TestHost& host, const std::wstring& action) {
    for (const Message& request : host.sent(L"sendMessageToService")) {
        if (request.value(L"/action/actionType") == action) return request;
    }
    return std::nullopt;
}

class Run {
public:
    explicit Run(bool verbose) {
        world.host.setVerbose(verbose);
        world.siblings.install();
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
        expect(!host.sent(targetType::kCore, L"ProcessCommandLine").empty(),
               "the command line did not reach the host core");
        for (const wchar_t* applet :
             {applet::kSignIn, applet::kIdentity, Panels::kHome, Panels::kApps, Panels::kAssets}) {
            expect(world.core.isLoaded(applet), narrow(applet) + " was not loaded");
        }
        waitUntil("both sibling processes", [&] {
            return world.siblings.processId(L"PELA") != 0 && world.siblings.processId(L"QZNP") != 0;
        });
        return "BeginWorkflow; sign-in and identity applets and 3 panels loaded; Pellora.exe and "
               "QZNProcess.exe started";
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
        expect(host.logged(L"Update not available"), "the update check at sign-in did not end");
        return narrow(kAda.email) + " through the page; SignInComplete at the panels; no update";
    }

    std::string panelsData() {
        const Message data = host.waitFor(applet::kNativeUI, L"PanelsData");
        const std::wstring server = data.value(L"/data/serverPanelsData");
        const std::wstring personal = data.value(L"/data/opxPanelsData");
        expect(!server.empty() && !personal.empty(), "a half of the panels data is missing");
        return "PanelsData to the window: " + std::to_string(server.size()) +
               " characters from the content service, " + std::to_string(personal.size()) +
               " personalised";
    }

    std::string siblingsSignedIn() {
        const Message grant = host.waitFor(L"sync.in.request.auth.grant");
        expect(grant.targetID == L"PELA", "the sign-in went to " + narrow(grant.targetID));
        host.waitFor(L"any.zrws.app.SignedIn");
        expect(world.siblings.processId(L"PELA") != 0, "Pellora.exe is gone");
        return "Pellora.exe (" + std::to_string(world.siblings.processId(L"PELA")) +
               ") granted the session; SignedIn broadcast to QZNProcess.exe (" +
               std::to_string(world.siblings.processId(L"QZNP")) + ")";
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
        StringList shown;
        for (const Message& screen : host.sent(L"SelfUpdateMessage")) {
            XMLParser{screen.xmlData}.stringValueListForXQuery(L"//progressVal", shown);
        }
        return narrow(name) + " over the pipe; progress " + narrow(StringUtils::join(shown, L" ")) +
               "; QUIT";
    }

    std::string quit() {
        world.update.awaitQuit();
        expect(host.sent(targetType::kProcessExe, L"Quit").front().xmlData == L"</Quit>",
               "the host got another quit");
        expect(!host.sent(L"ShuttingDown").empty(), "the panels were not told of the shutdown");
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
    const bool verbose = argc > 1 && std::strcmp(argv[1], "--verbose") == 0;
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
