#pragma once

#include "testbed/host/TestHost.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// Stands in for the localisation applet.
class Localization {
public:
    explicit Localization(TestHost& host);

    // "[ScrimRetry]" for "$$$/OQZK/ScrimRetry", and the empty text for what is no reference.
    static std::wstring translationOf(const std::wstring& reference);

    Guarded<std::wstring> locale{L"en_US"};
    // By reference, for the tests that need a real text.
    Guarded<StringMap> texts;
};

}  // namespace k7::testbed
