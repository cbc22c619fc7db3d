#pragma once

#include "utils/log/Log.h"

namespace k7 {

// Shared by the state machine's files and its parts.
inline constexpr Log signInLog{L"SignInStateMachine"};

}  // namespace k7
