#pragma once

#include "core/payloads/AlertData.h"

namespace k7 {

// Shows alerts one at a time and answers each requester once. Callable from any thread.
class ErrorDialogManager {
public:
    // Shows it in its turn or, for a request to hide, takes the matching alert away.
    void queueAlert(const AlertData& request);
    // Puts the front alert on screen.
    void showNextDialog(bool online = false, bool suppressBar = false);
    // The user's buttons.
    void onAccept();
    void onCancel();
    // Hides what is on screen and forgets every alert, unanswered.
    void clearDialogs();
    // Takes back the user's choice to continue offline.
    void clearContinueOffline();

    // Asks the host.
    bool isOnline() const;

    void stopThreads();
};

}  // namespace k7
