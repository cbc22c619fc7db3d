// Fetches and spreads what the services know of the signed-in user. These block on the network.
// Callable from any thread.
#pragma once

#include <string>

namespace k7 {

// `passThrough` is UserContextDataHandler::fetchAndDispatchUserContextData's flag.
bool fetchUserContextFromServer(bool forAssetDrive, bool passThrough);
bool sendMarketingContext();
// The same, when the command line hands a file to a panel that shows marketing content.
void sendMarketingContextIfWanted(const std::wstring& commandLineXml);
void retrieveAndSetLoggedInUserOrgIDsList();

void sendPersonGuidToApplet(const std::wstring& appletID, const std::wstring& guid);
// Tells the preferences and analytics extensions who is signed in.
void sendPersonGuids();

}  // namespace k7
