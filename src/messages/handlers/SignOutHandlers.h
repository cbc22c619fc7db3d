#pragma once

namespace k7::handlers {

// What follows the end of the sign-out workflow.
void onSignOutWorkflow();

}  // namespace k7::handlers
