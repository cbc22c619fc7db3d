// Eight host threads send random names with random payloads while the user signs in, signs out,
// signs in again and the client updates itself. Nothing may crash, and no call may hang: a watchdog
// names the thread that is stuck, and the message it is in, long before the suite's time limit.
//
// The messages that end the client, the session or the update are held back until the road has
// reached its goals, and each goal must be reached: a road that the senders break off at its first
// step would test only a client that quits.
#include <atomic>
#include <iostream>

#include "testbed/BootstrapScript.h"
#include "tests/scenarios/HostileMessages.h"
#include "tests/scenarios/SelfUpdateScenario.h"
#include "tests/support/Seeded.h"

namespace k7 {
namespace {

using namespace testbed;

// A call or a step of the road that takes longer than this is held by a deadlock. The longest wait
// of the road is the host's patience, so this comes after it.
constexpr auto kStuck = kPatience + 15s;

// How long a step of the road waits for its goal before it acts again.
constexpr ULONGLONG kActAgainAfter = 3000;
// How long every name is sent, those held back before included, before finalize.
constexpr DWORD kLastPhase = 3000;

// Besides those that close the client or the session, these break off the road's sign-in or its
// update, as the user or the identity applet would: they come in the last phase too.
constexpr const wchar_t* kBreakingOff[] = {
    // The sign-in page fails, or the sign-in starts again with a new one.
    L"CEF_ERROR",
    L"OnRenderProcessTerminated",
    L"StartSignInWorkflow",
    L"IVXErrorRetry",
    L"IVXNetworkErrorAlertRetry",
    L"IVXHttpErrorAlertRetry",
    L"IVXHttpErrorAlertRetryCancel",
    L"OnSwitchToIvxScreen",
    // The identity applet's answers, and other processes, end the session: a local application
    // reports its sign-out in the hostile request.
    L"oqzk.localapps.panel.refresh.ssoevent",
    L"HandlePWACallback",
    L"pwaui_logOutUserForClientStatus",
    L"pwaui_fetchAccessTokenStatus",
    L"pwaui_storeDeviceTokenResponse",
    L"oqzk.app.SignOutCommand",
    L"oqzk.app.SignOutCommandNotificationData",
    L"sync.out.broadcast.auth.failed",
    // The user's answers to the update.
    L"onQuitClickSU",
    L"onCancelClickDuringSelfUpdate",
    L"onCancelClickDuringSelfUpdateError",
    L"onRemindMeLaterClick",
    L"onSelfUpdatePreferenceCheckBoxClick",
    L"updateSelfUpdateCheckBoxEnum",
};

bool isHeldBack(const std::wstring& name) {
    return std::ranges::find(kClosing, name) != std::end(kClosing) ||
           std::ranges::find(kBreakingOff, name) != std::end(kBreakingOff);
}

// What one thread is doing, for the watchdog to read.
struct Activity {
    std::atomic<const wchar_t*> doing{nullptr};
    std::atomic<ULONGLONG> since{0};
    std::atomic<int> calls{0};

    void begin(const wchar_t* what) {
        since = GetTickCount64();
        doing = what;
    }
    void end() {
        doing = nullptr;
        ++calls;
    }
    bool isStuck() const {
        return doing && GetTickCount64() - since > ULONGLONG(Milliseconds{kStuck}.count());
    }
};

class ConcurrentMessages : public SelfUpdateScenario {
protected:
    static constexpr int kSenders = 8;
    static constexpr DWORD kPause = 2;

    ConcurrentMessages() {
        for (const wchar_t* name : kNames) (isHeldBack(name) ? held : open).emplace_back(name);
    }

    void send(Activity& activity, std::mt19937& random) {
        // Once the closing ones are let go, one message in four is one of them.
        const bool closes = closing && random() % 4 == 0;
        const std::vector<std::wstring>& from = closes ? held : open;
        const std::wstring& name = from[random() % from.size()];
        const std::wstring& seed = payloads[random() % std::size(payloads)];
        const std::wstring payload = random() % 2 ? mutated(seed, random) : seed;
        activity.begin(name.c_str());
        host.send(name, payload);
        activity.end();
        // The test host starts a thread for each message that the library posts to itself, and
        // senders at full speed would keep thousands of them queued: the road's own would wait
        // behind them for longer than it waits for its goals.
        Sleep(kPause);
    }

    // Runs the road on a thread of its own while the senders send, and watches them all.
    void runWhileSending(const std::function<void(Activity&)>& road) {
        const uint32_t start = seed(11);
        std::cout << "K7_SEED=" << start << '\n';
        std::atomic<bool> done = false;
        std::atomic<int> sending = kSenders;
        std::vector<std::thread> senders;
        for (int i = 0; i < kSenders; ++i) {
            senders.emplace_back([&, i] {
                std::mt19937 random{start + i};
                while (!done) send(activities[i], random);
                --sending;
            });
        }
        std::exception_ptr failure;
        std::thread driver{[&] {
            try {
                road(activities[kSenders]);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        }};
        while (!done) {
            Sleep(100);
            watch();
        }
        driver.join();
        while (sending > 0) {
            Sleep(100);
            watch();
        }
        for (std::thread& sender : senders) sender.join();
        for (int i = 0; i < kSenders; ++i) EXPECT_GT(activities[i].calls, 0) << i;
        if (failure) std::rethrow_exception(failure);
    }

    // A deadlock cannot be recovered from: the process ends after saying where it stands.
    void watch() {
        for (int i = 0; i <= kSenders; ++i) {
            if (!activities[i].isStuck()) continue;
            std::cout << "STUCK: " << (i == kSenders ? "the road" : "sender " + std::to_string(i))
                      << " has waited " << Milliseconds{kStuck}.count() << " ms in "
                      << StringUtils::wideToUTF8String(activities[i].doing.load()) << '\n';
            for (int j = 0; j <= kSenders; ++j) {
                const wchar_t* doing = activities[j].doing;
                std::cout << "  thread " << j << ": "
                          << (doing ? StringUtils::wideToUTF8String(doing) : "between calls")
                          << ", " << activities[j].calls << " calls\n";
            }
            std::cout << host.backlog() << '\n' << host.tail() << std::endl;
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }

    // As the last change of the sign-in's state since the log was cleared leaves it; a step begins
    // with a signed-in user.
    bool isSignedIn() const {
        std::wstring state = L"CurrentSignInState - SIGNED_IN_STATE";
        for (const LogLine& line : host.logLines()) {
            if (line.text.starts_with(L"CurrentSignInState")) state = line.text;
        }
        return state == L"CurrentSignInState - SIGNED_IN_STATE";
    }

    std::vector<std::wstring> open, held;
    std::atomic<bool> closing = false;
    const std::wstring payloads[4] = {
        L"", L"<message><url>https://www.test/</url><state>ON</state><appID>a</appID></message>",
        hostilePayload(), hostileRequest()};
    Activity activities[kSenders + 1];
};

// Each step of the road acts and then waits for the log line that shows its goal. The closing
// messages are let go once the update runs, so that they meet a client at work, and the road ends
// with finalize while the senders still send.
TEST_F(ConcurrentMessages, SignInSignOutAndAnUpdateGoOnThroughThem) {
    keepUpToDate();
    // Set before the library starts any program, as it readies the world's programs too; the
    // update's publishing sets a script of its own, so this one is set again then.
    const script::Script bootstrap =
        script::completedAfter({script::progress(0), script::progress(60)});
    update.setScript(bootstrap);
    std::vector<std::string> reached;
    // A sender may start the sign-in again and reload its page, as a confused host could, so a
    // step that may be undone acts again now and then until its goal is reached.
    enum Repeat { kOnce, kUntilReached };
    const auto step = [&](Activity& road, const wchar_t* what, const std::function<void()>& act,
                          const wchar_t* goal, Repeat repeat = kUntilReached) {
        road.begin(what);
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG(Milliseconds{kPatience}.count());
        for (ULONGLONG next = 0; !host.logged(goal) && GetTickCount64() < deadline; Sleep(50)) {
            if (GetTickCount64() < next) continue;
            act();
            next = repeat == kOnce ? deadline : GetTickCount64() + kActAgainAfter;
        }
        if (host.logged(goal)) {
            reached.push_back(StringUtils::wideToUTF8String(what));
        } else {
            std::wstring states;
            for (const LogLine& line : host.logLines()) {
                if (line.text.starts_with(L"CurrentSignIn")) states += L"\n  " + line.text;
            }
            std::cout << "missed " << StringUtils::wideToUTF8String(what) << "; the sign-in went"
                      << StringUtils::wideToUTF8String(states) << "\nafter:\n"
                      << host.tail() << std::endl;
        }
        road.end();
        host.clear();
    };
    runWhileSending([&](Activity& road) {
        const std::wstring commandLine = TestHost::launchXml();
        step(
            road, L"the launch",
            [&] {
                host.initialize(commandLine);
                host.send(L"BeginWorkflow", commandLine, targetType::kCore);
            },
            L"End BeginWorklow", kOnce);
        step(
            road, L"the sign-in", [&] { world.signInPage.signIn(); },
            L"CurrentSignInState - SIGNED_IN_STATE");
        step(
            road, L"the sign-out",
            [&] {
                // As the host enables its menu entry, which a sender may have disabled.
                host.send(L"EnableSignOut");
                world.acknowledgeSignOuts();
                host.send(L"SignOut");
            },
            L"CurrentSignInState - SHOWING_SIGN_IN_SCREEN");
        step(
            road, L"the second sign-in", [&] { world.signInPage.signIn(kBen); },
            L"CurrentSignInState - SIGNED_IN_STATE");
        // The update is published only now: the client looks for one at each sign-in and, as the
        // user keeps it up to date, installs it unasked and then quits. Published from the start,
        // it raced the road, and on a loaded machine it could quit the client before the sign-out,
        // or reach its goal during the second sign-in, whose log is gone when this step looks.
        // A sender's message may fail the renewal of the user's token, and the client then signs
        // the user out, as it should: the update is for a signed-in user, so the step signs in
        // again first.
        bool isPublished = false;
        step(
            road, L"the update",
            [&] {
                if (!std::exchange(isPublished, true)) {
                    update.publish();
                    update.setScript(bootstrap);
                }
                if (!isSignedIn()) world.signInPage.signIn(kBen);
                triggerCheck();
            },
            L"self update: 60");
        // The update goes on to its end and quits the client, unless a sender quits it or signs
        // the user out first.
        road.begin(L"the last phase");
        closing = true;
        Sleep(kLastPhase);
        road.end();
        road.begin(L"finalize");
        host.finalize();
        road.end();
    });
    std::cout << "reached:";
    for (const std::string& what : reached) std::cout << " " << what << ";";
    std::cout << '\n';
    EXPECT_THAT(reached, testing::ElementsAre("the launch", "the sign-in", "the sign-out",
                                              "the second sign-in", "the update"));
}

}  // namespace
}  // namespace k7
