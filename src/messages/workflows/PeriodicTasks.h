#pragma once

namespace k7 {

class ApplicationContext;

// Ticks the signal table until the client quits. The routine of the periodic thread.
void periodicRefreshThread(ApplicationContext& context);

// Starts the access-token refresh and the context-data fetch, in place of earlier ones.
void startUserTimers(ApplicationContext& context);

}  // namespace k7
