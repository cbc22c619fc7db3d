// The program that switches between production and staging. It only records how it was started,
// and when told to hang it never ends, as a program that waits in vain would.
#include "testbed/programs/Journal.h"

using namespace k7::testbed;

int wmain(int argc, wchar_t** argv) {
    if (!journal::enter(L"Redirection.exe", {argv, argv + argc})) return 1;
    if (GetFileAttributesW(journal::pathOf(journal::hangs(L"Redirection.exe")).c_str()) !=
        INVALID_FILE_ATTRIBUTES) {
        Sleep(INFINITE);
    }
    return 0;
}
