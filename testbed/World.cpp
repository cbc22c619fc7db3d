#include "testbed/World.h"

#include <filesystem>
#include <ranges>

#include "core/timing/CounterUtil.h"
#include "testbed/Files.h"
#include "utils/FileUtils.h"

namespace k7::testbed {
namespace {

constexpr auto kStateLine = L"CurrentSignInState - ";
constexpr auto kSignedInLine = L"CurrentSignInState - SIGNED_IN_STATE";

// Only the log tells a host where the sign-in stands.
bool isSignedIn(const TestHost& host) {
    const std::vector<LogLine> lines = host.logLines();
    for (const LogLine& line : std::views::reverse(lines)) {
        if (line.text.starts_with(kStateLine)) return line.text == kSignedInLine;
    }
    return false;
}

}  // namespace

World::~World() {
    host.finalize();
    web.stop();
    for (const auto cache : {L"\\QEBO\\Avatar", L"\\QEBO\\com.orvex.oqzk.container\\features"}) {
        removeAll(FileUtils::getLocalAppDataVendorFolder() + cache);
    }
}

void World::launch(const StringMap& arguments) {
    const std::wstring commandLine = TestHost::launchXml(arguments);
    host.initialize(commandLine);
    host.send(L"BeginWorkflow", commandLine, targetType::kCore);
    host.waitForLog(L"End BeginWorklow");
    if (clock_) clock_->awaitWait(kTickInterval);
}

void World::signIn(const TestUser& user) {
    signInPage.awaitShown();
    signInPage.signIn(user);
    awaitSignedIn();
}

void World::awaitSignedIn() {
    while (!isSignedIn(host)) host.waitForLog(kSignedInLine);
    host.settle();
}

void World::launchAndSignIn(const StringMap& arguments, const TestUser& user) {
    const bool isSilent = identity.defaultUser().has_value();
    launch(arguments);
    isSilent ? awaitSignedIn() : signIn(user);
}

void World::acknowledgeSignOuts() {
    host.send(L"sync.out.response.auth.revoke", L"<response/>", targetType::kCommandCenter);
}

void World::prepareSelfUpdate() {
    std::filesystem::create_directories(kTemporaryFolder);
    SetEnvironmentVariableW(L"TMP", kTemporaryFolder);
    elevationManager.serviceRunning = true;
}

void World::signOut() {
    acknowledgeSignOuts();
    host.send(L"SignOut");
    host.settle();
}

}  // namespace k7::testbed
