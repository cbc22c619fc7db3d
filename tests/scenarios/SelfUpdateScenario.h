#pragma once

#include "selfupdate/SelfUpdateTypes.h"
#include "testbed/Files.h"
#include "tests/support/ClientTest.h"
#include "utils/StringUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

// A client that is about to update itself, with a blank in the name of its temporary folder. The
// update service already runs, which spares the tests its three seconds of starting.
class SelfUpdateScenario : public ClientTest {
protected:
    using Message = testbed::Message;
    using Service = testbed::ClientUpdate::Service;

    static constexpr auto kTemp = testbed::World::kTemporaryFolder;
    static constexpr auto kProgram = L"TessalySet-Up.exe";
    static constexpr auto kPreference = L"keepAppAlwaysUpToDate";

    SelfUpdateScenario() { world.prepareSelfUpdate(); }

    // The user signs in with the window open, and is shown the update.
    void reachOffer(const testbed::ClientUpdate::Release& release = {}) {
        update.publish(release);
        programs.startDesktopApp();
        world.launchAndSignIn();
        update.awaitRest(SelfUpdateState::WaitForChoice);
    }

    void install(const testbed::script::Script& steps) {
        update.setScript(steps);
        host.send(L"onInstallSelfUpdateClick");
    }

    void keepUpToDate() {
        world.features.set(L"showAlwaysUpToDateCheckbox", L"TRUE");
        world.preferences.set(testbed::Preferences::kApp, kPreference, L"ON");
    }

    // As the file-synchronisation process asks for it, long enough after the last check.
    void triggerCheck(bool forced = false) {
        clock.advance(5min);
        host.send(L"sync.out.broadcast.app.needsupdate", boolText(forced),
                  targetType::kCommandCenter);
    }

    void awaitRest(SelfUpdateState state) { update.awaitRest(state); }
    Message awaitScreen(const wchar_t* query, const std::wstring& text) {
        return update.awaitScreen(query, text);
    }
    Message awaitOffer() { return update.awaitOffer(); }
    Message awaitProgress(int percent) {
        return awaitScreen(L"//ProgressInfo[status!='error']/progressVal",
                           std::to_wstring(percent));
    }
    Message awaitError() { return awaitScreen(L"//status", L"error"); }
    void awaitReleaseNotesPage() { awaitScreen(L"//screenID", L"Screen_ReleaseNotes"); }
    void awaitQuit() { update.awaitQuit(); }

    Message awaitServiceRequest(const std::wstring& action) {
        return host.waitFor(L"sendMessageToService", [&](const Message& request) {
            return request.value(L"/action/actionType") == action;
        });
    }

    // The message of that number that the bootstrap program got over the pipe.
    XMLParser awaitReceived(size_t index) const {
        return XMLParser{programs.awaitEntry(L"received", index).front()};
    }

    // What one query finds in all the screens so far.
    StringList shown(const wchar_t* query) const {
        StringList texts;
        for (const Message& screen : host.sent(L"SelfUpdateMessage")) {
            XMLParser{screen.xmlData}.stringValueListForXQuery(query, texts);
        }
        return texts;
    }

    size_t sentToCore(const std::wstring& name) const {
        return host.sent(targetType::kCore, name).size();
    }
    size_t completedLoads() const { return host.sent(applet::kNativeUI, L"SignInComplete").size(); }

    testbed::ClientUpdate& update = world.update;
    testbed::ClientPrograms& programs = world.programs;
};

}  // namespace k7
