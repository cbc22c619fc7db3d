// How fast the real DLL answers the host: a simple message's round trip as a ratio to a bare
// function that does only what every export must, a message with an XML payload, and the time from
// the launch to "SignInComplete" among the stand-ins.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "bench/Bench.h"
#include "core/Version.h"
#include "testbed/World.h"

namespace k7 {
namespace {

using namespace testbed;
using bench::secondsSince;
using bench::verdict;
using Clock = std::chrono::steady_clock;

constexpr int kRoundTrips = 20000;
constexpr int kBatches = 9;
constexpr double kMostRatio = 3;

constexpr auto kSimple = L"GetApplicationVersion";
constexpr auto kConfigRequest =
    L"<request><namespace>oqzk.container</namespace><key>refreshInterval</key></request>";

std::atomic<int> logCalls = 0;

// A host that writes no line anywhere, so that what is measured is the library's own work.
void countLine(int32_t, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
               const wchar_t*, ...) {
    logCalls.fetch_add(1, std::memory_order_relaxed);
}

const wchar_t* answerNothing(const MessageRecord*, ReleaseFn*) {
    return nullptr;
}

// What any export that takes a message must do: copy the record's texts, write the lines that the
// library writes on this road, and hand back a heap copy of the answer.
struct Copied {
    std::wstring texts[9];
};

const wchar_t* bareProcessMessage(const MessageRecord* record, ReplyReleaseFn* release) {
    countLine(10, L"k7vandrel", L"k7External", L"", L"", L"begin processMessage");
    const Copied copied{{record->targetType, record->targetID, record->targetVersion,
                         record->targetInstanceID, record->sourceID, record->sourceVersion,
                         record->sourceInstanceID, record->message, record->xmlData}};
    countLine(10, L"k7vandrel", L"VandrelMessageHandler", L"", L"", L"handle ~> %s",
              copied.texts[7].c_str());
    const std::wstring answer = getLibraryVersion();
    auto* copy = new wchar_t[answer.size() + 1];
    std::copy_n(answer.c_str(), answer.size() + 1, copy);
    *release = [](const wchar_t* text) {
        delete[] text;
        return true;
    };
    return copy;
}

struct Timing {
    double microseconds;  // The fastest batch's, for one round trip.
    double linesEach;
};

// Sends the message in batches and keeps the fastest, which is the least disturbed by the other
// work of the machine.
Timing timeRoundTrips(decltype(&::processMessage) process, const ContainerMessage& message,
                      const std::wstring& expected) {
    const MessageRecord record = message.toHostRecord();
    double fastest = 1e9;
    const int linesBefore = logCalls;
    for (int batch = 0; batch < kBatches; ++batch) {
        const auto began = Clock::now();
        for (int trip = 0; trip < kRoundTrips; ++trip) {
            ReplyReleaseFn release = nullptr;
            const wchar_t* answer = process(&record, &release);
            if (!answer || answer != expected) {
                throw std::runtime_error{"a round trip got another answer"};
            }
            if (release) release(answer);
        }
        const std::chrono::duration<double, std::micro> spent = Clock::now() - began;
        fastest = std::min(fastest, spent.count() / kRoundTrips);
    }
    return {fastest, static_cast<double>(logCalls - linesBefore) / (kBatches * kRoundTrips)};
}

ContainerMessage messageNamed(const wchar_t* name, const wchar_t* payload = L"") {
    return {.targetType = targetType::kApplet,
            .targetID = applet::kLibrary,
            .targetVersion = applet::kVersion,
            .sourceID = applet::kNativeUI,
            .message = name,
            .xmlData = payload};
}

void roundTrips() {
    const Library library = Library::load();
    const std::wstring launch = TestHost::launchXml();
    const HostCallbacks callbacks{.send = answerNothing, .log = countLine};
    library.initialize(launch.c_str(), &callbacks);

    const ContainerMessage simple = messageNamed(kSimple);
    const Timing bare = timeRoundTrips(bareProcessMessage, simple, getLibraryVersion());
    const Timing dll = timeRoundTrips(library.processMessage, simple, getLibraryVersion());
    std::printf("a simple message (GetApplicationVersion), round trip through processMessage\n");
    std::printf("  %-34s %8.2f us  (%.0f log calls)\n", "bare copy and log calls",
                bare.microseconds, bare.linesEach);
    const double ratio = dll.microseconds / bare.microseconds;
    std::printf("  %-34s %8.2f us  (%.0f log calls)  ratio %.2f (goal: at most %.0f, %s)\n",
                "the DLL", dll.microseconds, dll.linesEach, ratio, kMostRatio,
                verdict(ratio <= kMostRatio));

    // Before the launch has read the configuration, the setting has no value.
    const Timing xml = timeRoundTrips(library.processMessage,
                                      messageNamed(L"GetConfigParams", kConfigRequest), L"");
    std::printf("a message with an XML payload (GetConfigParams)\n");
    std::printf("  %-34s %8.2f us  (%.0f log calls)  ratio %.2f to the bare function\n", "the DLL",
                xml.microseconds, xml.linesEach, xml.microseconds / bare.microseconds);
    library.finalize();
}

void launchToSignInComplete() {
    World world{Library::load()};
    world.siblings.install();
    const auto began = Clock::now();
    world.launch();
    const double launched = secondsSince(began);
    world.signInPage.awaitShown();
    world.signInPage.signIn(kAda);
    world.host.waitFor(Panels::kApps, L"SignInComplete");
    const double signedIn = secondsSince(began);
    std::printf("launch to SignInComplete, the real DLL among the stand-ins\n");
    std::printf("  %-34s %8.2f s\n", "initialize to the launch's end", launched);
    std::printf("  %-34s %8.2f s  (the page's sign-in included)\n", "initialize to SignInComplete",
                signedIn);
    world.awaitSignedIn();
    world.acknowledgeSignOuts();
}

}  // namespace
}  // namespace k7

int main() {
    return k7::bench::runBenchmark([] {
        k7::roundTrips();
        k7::launchToSignInComplete();
    });
}
