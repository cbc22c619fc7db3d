// The desktop application: it reports that its UI is up, and runs until it is ended.
#include "testbed/programs/Journal.h"

using namespace k7;
using namespace k7::testbed;

int wmain(int argc, wchar_t** argv) {
    if (!journal::enter(L"Tessaly.exe", {argv, argv + argc})) return 1;
    const Handle ready{
        OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, journal::uiReadyName().c_str())};
    ReleaseSemaphore(ready.get(), 1, nullptr);
    Sleep(INFINITE);
    return 0;
}
