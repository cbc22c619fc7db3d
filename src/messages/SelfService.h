#pragma once

namespace k7 {

// Whether the user may install products without an administrator. Callable from any thread.
bool isSelfServiceInstallEnabled();

}  // namespace k7
