#pragma once

#include <memory>

#include "K7Container_BL.h"

namespace k7::testbed {

// The three exports, as a host sees them.
struct Library {
    // The objects linked into this program, whose seams a test can replace.
    static Library linked() { return {&::initialize, &::processMessage, &::finalize, nullptr}; }
    // The real DLL beside this program. It is unloaded with the last copy of the result.
    static Library load();

    decltype(&::initialize) initialize;
    decltype(&::processMessage) processMessage;
    decltype(&::finalize) finalize;
    std::shared_ptr<void> module;
};

}  // namespace k7::testbed
