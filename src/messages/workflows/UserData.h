// Fetches and spreads what the services know of the signed-in user. These block on the network.
// Callable from any thread.
#pragma once

#include <string>

namespace k7 {

bool fetchUserContextFromServer(bool forAssetDrive, bool mayUseAllServicesData);
// Fetches and reports the marketing context, when the command line hands a file to a panel that
// shows marketing content.
void sendMarketingContextIfWanted(const std::wstring& commandLineXml);
void retrieveAndSetLoggedInUserOrgIDsList();

// Tells the preferences and analytics extensions who is signed in.
void sendPersonGuids();

}  // namespace k7
