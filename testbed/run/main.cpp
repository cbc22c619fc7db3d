// Loads the real DLL in the test host and tells what happens.
#include <cstdio>

#include "testbed/host/TestHost.h"

int main() try {
    using namespace k7::testbed;
    TestHost host{Library::load()};
    host.setVerbose(true);
    host.initialize();
    const bool answered = host.send(L"NoSuchMessage") == L"MethodNotFoundError";
    host.finalize();
    return answered && host.faults().empty() ? 0 : 1;
} catch (const std::exception& exception) {
    std::printf("FAILED: %s\n", exception.what());
    return 1;
}
