// A process that finds the store's file as a user-specific launch does, and so moves it to the
// roaming profile, for the tests that kill it on the way:
//   StoreMover.exe <event to set before> <event to set after>
#include "store/StoreLocation.h"
#include "testbed/FileLinks.h"

using namespace k7;

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    testbed::FileLinks links;
    const Handle started{OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1])};
    const Handle finished{OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2])};
    SetEvent(started.get());
    const auto path = getDefaultPrefsFilePath(true);
    SetEvent(finished.get());
    return path ? 0 : 1;
}
