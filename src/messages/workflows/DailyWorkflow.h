#pragma once

namespace k7 {

class ApplicationContext;

// Fetches the user's data anew and looks for an update. False when a service could not be reached.
// It runs on the periodic thread.
bool run24HrWorkflow(ApplicationContext& context);

}  // namespace k7
