#pragma once

#include <string>

#include "utils/Handle.h"

namespace k7 {

// Starts a program by its whole command line, for the suites that kill or race processes of their
// own. An empty handle, and a failed expectation, when it does not start.
Handle startProcess(std::wstring commandLine);

}  // namespace k7
