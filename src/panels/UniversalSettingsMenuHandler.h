// The items of the window's settings menu, and the two ways to quit. Called by message handlers,
// on any of the host's threads.
#pragma once

#include <string>

namespace k7::UniversalSettingsMenuHandler {

void handleMenuItemClick(const std::wstring& itemId);
void showPreferences();

// Closes the window. The library and the sibling processes go on.
void quitUI(const std::wstring& payload = {});
// Ends the whole client. False when a panel refuses, or when that has already begun.
bool quitDesktopService(const std::wstring& requestXml);

}  // namespace k7::UniversalSettingsMenuHandler
