#pragma once

namespace k7 {

class ApplicationContext;

// Brings up every part of the client, starts the sign-in and then the periodic thread. It runs
// once, on the launch thread. A failed step does not end it; a stop does, at the next step.
void MainWorkflow(ApplicationContext& context);

}  // namespace k7
