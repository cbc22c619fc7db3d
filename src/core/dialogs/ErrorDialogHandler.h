// The two roads on which alerts reach the context's ErrorDialogManager. Callable from any thread.
#pragma once

#include "core/payloads/AlertData.h"

namespace k7 {

// False when the alert was dropped because the self-update has the window.
bool showAlertUnlessSelfUpdating(const AlertData& alert);

namespace ErrorDialogHandler {

void showAlertDialog(const AlertData& alert);

}  // namespace ErrorDialogHandler
}  // namespace k7
