#include <windows.h>

// There is nothing to do at load time, but without this the linker takes the DllMain that Crypto++
// has for its own DLL, and with it most of that library and a self-test under the loader lock.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, void* /*reserved*/) {
    return TRUE;
}
