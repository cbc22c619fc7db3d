#include <windows.h>

#include "utils/UnloadRelease.h"

// The runtime libraries are linked in statically, so each load of the DLL has copies of their own,
// and the process goes on after an unload. These give back what they hold for the process.
extern "C" void pthread_release_for_unload_np();
namespace __gnu_cxx {
void __freeres();
}

namespace {

// Set when the host unloads the DLL, and not when the process ends, which takes everything anyway
// and has already ended the other threads whose records the release would visit.
bool unloading = false;

// Built before the DLL's other static objects, so destroyed after them, and nothing of the DLL runs
// later on another thread, since finalize has joined ours. Only the compiler's own exit work
// follows, which takes the runtime's locks but needs no record of a thread, so they are left.
struct RuntimeRelease {
    ~RuntimeRelease() {
        if (!unloading) return;
        k7::UnloadRelease::runAll();
        // The C++ library's reserve for exceptions thrown when memory runs out.
        __gnu_cxx::__freeres();
        // The thread runtime's TLS index, and its record of each host thread that called in.
        pthread_release_for_unload_np();
    }
};

__attribute__((init_priority(101))) RuntimeRelease release;

}  // namespace

// Without this the linker takes the DllMain that Crypto++ has for its own DLL, and with it most of
// that library and a self-test under the loader lock. It runs before the static destructors.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, void* reserved) {
    if (reason == DLL_PROCESS_DETACH) unloading = reserved == nullptr;
    return TRUE;
}
