#pragma once

namespace k7::handlers {

// Starts the redirection program for the pending direction. The end of a sign-out calls it when a
// redirection has been waiting for that. Callable from any thread.
void launchRedirectionProcess();

}  // namespace k7::handlers
