// Eight host threads send random names with random payloads while the user signs in, signs out,
// signs in again and the client updates itself. Nothing may crash, and no call may hang: a watchdog
// names the thread that is stuck, and the message it is in, long before the suite's time limit.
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

    ConcurrentMessages() {
        for (const wchar_t* name : kNames) names.emplace_back(name);
    }

    void send(Activity& activity, std::mt19937& random) {
        const std::wstring& name = names[random() % names.size()];
        const std::wstring& seed = payloads[random() % std::size(payloads)];
        const std::wstring payload = random() % 2 ? mutated(seed, random) : seed;
        activity.begin(name.c_str());
        host.send(name, payload);
        activity.end();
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
            std::cout << host.tail() << std::endl;
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }

    std::vector<std::wstring> names;
    const std::wstring payloads[4] = {
        L"", L"<message><url>https://www.test/</url><state>ON</state><appID>a</appID></message>",
        hostilePayload(), hostileRequest()};
    Activity activities[kSenders + 1];
};

// The senders may sign the user out or answer a screen at any moment, as a confused host could, so
// each step of the road waits a little for its goal and goes on whether or not it was reached. The
// road ends with finalize while the senders still send.
TEST_F(ConcurrentMessages, SignInSignOutAndAnUpdateGoOnThroughThem) {
    keepUpToDate();
    update.publish();
    update.setScript(script::completedAfter({script::progress(0), script::progress(60)}));
    std::vector<std::string> reached;
    const auto step = [&](Activity& road, const wchar_t* what, const std::function<void()>& act,
                          const wchar_t* goal) {
        road.begin(what);
        act();
        for (int tries = 0; tries < 40; ++tries, Sleep(50)) {
            if (host.logged(goal)) {
                reached.push_back(StringUtils::wideToUTF8String(what));
                break;
            }
        }
        road.end();
    };
    runWhileSending([&](Activity& road) {
        const std::wstring commandLine = TestHost::launchXml();
        step(
            road, L"the launch",
            [&] {
                host.initialize(commandLine);
                host.send(L"BeginWorkflow", commandLine, targetType::kCore);
            },
            L"End BeginWorklow");
        step(
            road, L"the sign-in", [&] { world.signInPage.signIn(); }, L"SIGNED_IN_STATE");
        host.clear();
        step(
            road, L"the sign-out",
            [&] {
                world.acknowledgeSignOuts();
                host.send(L"SignOut");
            },
            L"SIGNING_OUT");
        host.clear();
        step(
            road, L"the second sign-in", [&] { world.signInPage.signIn(kBen); },
            L"SIGNED_IN_STATE");
        host.clear();
        step(
            road, L"the update", [&] { triggerCheck(); }, L"Unloading panels");
        road.begin(L"finalize");
        host.finalize();
        road.end();
    });
    std::cout << "reached:";
    for (const std::string& what : reached) std::cout << " " << what << ";";
    std::cout << '\n';
}

}  // namespace
}  // namespace k7
