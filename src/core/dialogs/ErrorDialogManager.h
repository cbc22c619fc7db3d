#pragma once

#include <optional>

#include "core/dialogs/CheckSchedule.h"
#include "core/dialogs/ScrimTexts.h"
#include "core/dialogs/SerialTasks.h"
#include "core/payloads/AlertData.h"
#include "utils/threads/Event.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {

class ContainerUIClient;

// Shows alerts one at a time and answers each requester once. While a network scrim waits, it
// watches the connection and retries for the user. Callable from any thread; a call that finds
// another under way returns at once, and takes effect right after it.
class ErrorDialogManager {
public:
    struct Surroundings {
        // Whether there is a user whose panels an alert uncovers.
        std::function<bool()> hasUser;
        std::function<void()> announceOnline;
    };

    ErrorDialogManager(const ExternalGateway& gateway, const ContainerUIClient& ui,
                       Surroundings surroundings);

    // Shows it in its turn or, for a request to hide, takes the matching alert away.
    void queueAlert(const AlertData& request);
    // Puts the front alert on screen.
    void showNextDialog(bool online = false, bool suppressBar = false);
    // Sends it to the UI once more, as it stands.
    void repeatFrontDialog();
    // The user's buttons.
    void onAccept();
    void onCancel();
    // Hides what is on screen and forgets every alert, unanswered.
    void clearDialogs();
    // Takes back the user's choice to continue offline.
    void clearContinueOffline() { continueOffline_ = false; }

    bool continuesOffline() const { return continueOffline_; }
    bool hasDialogs() const { return hasDialogs_; }

    // Asks the host.
    bool isOnline() const;

    // The checker hands in tasks, so it goes first.
    void stopThreads() {
        checkerThread_.stop();
        tasks_.stop();
    }

private:
    // The alerts of one visibility, which share one answer. Never empty.
    using Group = std::vector<AlertData>;
    using Queue = std::vector<Group>;

    void add(AlertData alert);
    void applyScrimDefaults(AlertData& alert);
    void withdrawAlert(const AlertData& request);
    void withdrawScrims(const AlertData& request);
    Queue::iterator firstScrimGroup();
    Group take(Queue::iterator group);

    void showFront(bool online = false, bool suppressBar = false);
    void chooseScrimText(AlertData& scrim, bool online);
    void answer(const AlertData& alert, const wchar_t* suffix) const;
    // The bar stands in for a network scrim once the user has chosen to continue offline, so that
    // scrim was never on screen.
    void answerGroup(Queue::iterator group, const wchar_t* suffix, bool isBehindBar = false);
    void hide(AlertData alert, bool isBehindBar = false) const;
    const ScrimTexts& scrimTexts();

    void startChecker();
    void runChecker();
    void checkForInternet();
    Queue::iterator firstGroupWaitingForNetwork();

    const ExternalGateway& gateway_;
    const ContainerUIClient& ui_;
    const Surroundings surroundings_;

    SerialTasks tasks_;
    // Only the tasks touch these. The first alert of the first group is the one on screen.
    Queue queue_;
    std::optional<ScrimTexts> scrimTexts_;
    CheckSchedule schedule_;
    bool online_ = false;

    // Follows `queue_`, for the other threads.
    std::atomic<bool> hasDialogs_ = false;
    std::atomic<bool> continueOffline_ = false;
    std::atomic<bool> checkerRunning_ = false;
    const Event checkerWanted_ = CreateEvnt();
    ThreadUtils checkerThread_;
};

}  // namespace k7
