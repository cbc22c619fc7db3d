#pragma once

namespace k7::handlers {

// Ends the web-app messaging, which runs in the user's name, and starts the sign-out workflow,
// unless the sign-in state machine would refuse the sign-out.
void startSignOutWorkflow();

// What follows the end of the sign-out workflow.
void onSignOutWorkflow();

}  // namespace k7::handlers
