// Where zps.db is. Callable from any thread.
#pragma once

#include <optional>
#include <string>

namespace k7 {

// Whether the machine lets the user's identity, and so the store, roam with the profile.
bool isUserSpecificIdentityEnabled();

// In the local application data. A user-specific store is moved to the roaming data, with a link
// left behind for older programs, and stays where it is when that fails.
std::optional<std::wstring> getDefaultPrefsFilePath(bool userSpecific);

}  // namespace k7
