// What follows a sign-in. It runs on the thread that ended the sign-in, or on a handler's.
#pragma once

namespace k7 {

// Records the user and loads the client, unless an offered update holds the load.
void onSignInWorkflowFinished();

// Announces the sign-in to the panels and the other processes, and starts the user's timers.
// It may wait up to a minute for the panels.
void InitiateLoadWorkflow();

}  // namespace k7
