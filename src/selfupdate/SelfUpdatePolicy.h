#pragma once

namespace k7 {

// Whether the IT administrator lets the client update itself. Unless an update is on offer, it also
// reads the keep-up-to-date preference again. Callable from any thread.
bool isSelfUpdateEnabled();

}  // namespace k7
