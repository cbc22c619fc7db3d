#pragma once

#include <string>

#include "utils/Seam.h"

namespace k7 {

// Opens things as a double click would. Reached through Seam<Shell>, from any thread.
class Shell {
public:
    virtual ~Shell() = default;

    // An address, a folder or a file. The shell runs programs, so never pass it outside text
    // unchecked: addresses go through ProcessUtils::openURLInBrowser.
    virtual bool open(const std::wstring& target);
};

}  // namespace k7
