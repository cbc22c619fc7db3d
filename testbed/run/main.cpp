// Loads the real DLL among the stand-ins, takes the client from launch to quit, and prints the
// conversation. --verbose adds the library's detailed log lines. Exits with 1 when a step fails.
#include <cstdio>
#include <cstring>

#include "testbed/World.h"
#include "utils/StringUtils.h"

namespace {

using namespace k7;
using namespace k7::testbed;

// False, with the reason, when the step failed.
template <typename Action>
bool run(const char* title, Action&& action) {
    std::printf("==> %s\n", title);
    std::fflush(stdout);
    try {
        if (action()) return true;
        std::printf("FAILED: %s\n", title);
    } catch (const std::exception& exception) {
        std::printf("FAILED: %s: %s\n", title, exception.what());
    }
    std::fflush(stdout);
    return false;
}

}  // namespace

int main(int argc, char** argv) try {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "--verbose") == 0;
    World world{Library::load()};
    TestHost& host = world.host;
    host.setEcho(verbose ? Transcript::Echo::Everything : Transcript::Echo::Conversation);

    const bool ran =
        run("Launching and signing in",
            [&] {
                world.launchAndSignIn();
                return true;
            }) &&
        run("Quitting",
            [&] {
                const bool agreed = host.send(L"Quit") == L"true";
                host.waitFor(targetType::kProcessExe, L"Quit");
                return agreed;
            }) &&
        run("Finalising", [&] {
            host.finalize();
            for (const std::wstring& fault : host.faults()) {
                std::printf("fault: %s\n", StringUtils::wideToUTF8String(fault).c_str());
            }
            return host.faults().empty();
        });
    if (ran) std::printf("The client ran from launch to quit.\n");
    return ran ? 0 : 1;
} catch (const std::exception& exception) {
    std::printf("FAILED: %s\n", exception.what());
    return 1;
}
