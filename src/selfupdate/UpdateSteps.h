// What the self-update workflow asks of the rest of the client. These keep no state, and run on the
// thread that runs the workflow.
#pragma once

namespace k7 {

class ApplicationContext;

void showUpdateNotification(ApplicationContext& context);
void showNoNetworkAlert(ApplicationContext& context);
// In the browser, with the user signed in.
void openFullReleaseNotes(ApplicationContext& context);

// Fetches anew which version the user is to get. False when that is not known yet.
bool refreshTargetVersion(ApplicationContext& context);

void freezeForUpdate(ApplicationContext& context);
// Does not wait for the answer.
void sendShutdownToPellora();
// Returns when the sibling processes are gone.
void terminateHelperProcesses(ApplicationContext& context);

}  // namespace k7
