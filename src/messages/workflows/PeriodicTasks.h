#pragma once

#include "utils/Types.h"

namespace k7 {

class ApplicationContext;

// Ticks the signal table until the client quits. The routine of the periodic thread.
void periodicRefreshThread(ApplicationContext& context);

// Starts the access-token refresh and the context-data fetch, in place of earlier ones.
void startUserTimers(ApplicationContext& context);

// Reports a refresh of this type to both kinds of analytics.
void sendRefreshAnalytics(ApplicationContext& context, const std::wstring& type,
                          StringMap ingestParameters);

}  // namespace k7
