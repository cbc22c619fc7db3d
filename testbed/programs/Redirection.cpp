// The program that switches between production and staging. It only records how it was started.
#include "testbed/programs/Journal.h"

int wmain(int argc, wchar_t** argv) {
    return k7::testbed::journal::enter(L"Redirection.exe", {argv, argv + argc}) ? 0 : 1;
}
