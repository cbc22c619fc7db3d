/*
 * Queues alerts in groups of one visibility, shows the first alert of the front group and sends
 * requesters their answers through the host. Public calls that change the queue hand a task to
 * `tasks_`, so the queue needs no lock and nothing else alters it while a task runs. A new alert
 * goes through `add` to `showFront`; a button goes through `answerGroup`, which removes the group,
 * and `showFront` then brings up the next. A network or sign-in scrim at the front also starts the
 * checker thread, which hands in `checkForInternet` about once a second until it finds the machine
 * online and no scrim waiting.
 */
#include "core/dialogs/ErrorDialogManager.h"

#include <algorithm>

#include "core/clients/ContainerUIClient.h"
#include "core/host/ExternalGateway.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

using enum AlertVisibility;

const Log log{L"ErrorDialogManager"};

// What follows the requester's action message.
constexpr auto kAccepted = L"";
// An alert whose `onActionMessage` is "Save" is answered with "SaveCancel".
constexpr auto kCancelled = L"Cancel";

constexpr auto kScrimDelay = 100ms;
constexpr auto kCheckInterval = 1s;

// Needs a group with at least one alert, which is why `withdrawAlert` removes a group as soon as
// it has emptied it.
AlertVisibility kindOf(const std::vector<AlertData>& group) {
    return group.front().visibilityState;
}

// These scrims get the standard texts, and the connection is watched for them.
bool needsConnection(AlertVisibility kind) {
    return kind == NoNetwork || kind == SignIn;
}

// Only a scrim may be accepted for the user: any other alert is a question.
bool isScrim(AlertVisibility kind) {
    return needsConnection(kind) || kind == NoNetworkRetryAfter;
}

}  // namespace

ErrorDialogManager::ErrorDialogManager(const ExternalGateway& gateway, const ContainerUIClient& ui,
                                       Surroundings surroundings)
    : gateway_{gateway}, ui_{ui}, surroundings_{std::move(surroundings)} {}

void ErrorDialogManager::queueAlert(const AlertData& request) {
    tasks_.run([this, request] {
        switch (request.visibilityState) {
            case HideModal: return withdrawAlert(request);
            case HideNoNetwork: return withdrawScrims(request);
            default: return add(request);
        }
    });
}

void ErrorDialogManager::showNextDialog(bool online, bool suppressBar) {
    tasks_.run([=, this] { showFront(online, suppressBar); });
}

void ErrorDialogManager::repeatFrontDialog() {
    tasks_.run([this] {
        if (!queue_.empty()) ui_.showAlert(queue_.front().front());
    });
}

void ErrorDialogManager::onAccept() {
    log.trace(L"Accept clicked...");
    tasks_.run([this] {
        if (queue_.empty()) return;
        // With the machine last seen offline a retry is pointless, so the group stays queued and
        // unanswered, and `showFront` sends the scrim out again.
        const bool isFutile = needsConnection(kindOf(queue_.front())) && !online_;
        if (!isFutile) answerGroup(queue_.begin(), kAccepted);
        showFront();
    });
}

void ErrorDialogManager::onCancel() {
    log.trace(L"Cancel clicked...");
    tasks_.run([this] {
        if (queue_.empty()) return;
        // Before the answer, since the requester may ask at once whether the client is offline.
        if (kindOf(queue_.front()) == NoNetwork) continueOffline_ = true;
        answerGroup(queue_.begin(), kCancelled);
        showFront();
    });
}

void ErrorDialogManager::clearDialogs() {
    tasks_.run([this] {
        if (queue_.empty()) return;
        const Group onScreen = std::move(queue_.front());
        queue_.clear();
        hasDialogs_ = false;
        for (const AlertData& alert : onScreen) hide(alert);
    });
}

// Exactly "true" counts as online; an empty reply, as when no host callback is set, counts as
// offline.
bool ErrorDialogManager::isOnline() const {
    return gateway_.sendMessageToCore({.message = L"IsOnline", .xmlData = L"<valid/>"}) == L"true";
}

void ErrorDialogManager::add(AlertData alert) {
    const AlertVisibility kind = alert.visibilityState;
    if (needsConnection(kind)) applyScrimDefaults(alert);

    if (const auto group = std::ranges::find(queue_, kind, kindOf); group != queue_.end()) {
        // A receiver that asks again for the same action would get the same answer twice, so the
        // repeat is dropped. Another receiver with the same action message is kept.
        const bool isRepeated = std::ranges::any_of(*group, [&](const AlertData& waiting) {
            return waiting.receiver.id == alert.receiver.id &&
                   waiting.onActionMessage == alert.onActionMessage;
        });
        if (!isRepeated) group->push_back(std::move(alert));
        return;
    }

    // Copied, not moved, because `alert` is read again below.
    queue_.push_back({alert});
    hasDialogs_ = true;
    if (queue_.size() > 1) return;
    if (needsConnection(kind)) online_ = isOnline();
    showFront(needsConnection(kind) && online_, alert.isAutoRetry);
}

void ErrorDialogManager::applyScrimDefaults(AlertData& alert) {
    const ScrimTexts& texts = scrimTexts();
    if (alert.alertText.empty()) alert.alertText = texts.noInternetText;
    if (alert.okText.empty()) alert.okText = texts.retryText;
    // Comes after the default for `alertText`: a scrim that arrived without a text has
    // `noInternetText` by now and gets `continueText`, while one that arrived with
    // `unreachableText` keeps its empty `cancelText`.
    if (alert.cancelText.empty() && alert.alertText != texts.unreachableText) {
        alert.cancelText = texts.continueText;
    }
}

void ErrorDialogManager::withdrawAlert(const AlertData& request) {
    for (auto group = queue_.begin(); group != queue_.end(); ++group) {
        const auto alert =
            std::ranges::find(*group, request.onActionMessage, &AlertData::onActionMessage);
        if (alert == group->end()) continue;

        // Worked out before `take`, which invalidates `group`; for the same reason the loop does
        // not go on after a match.
        const bool isOnScreen = group == queue_.begin();
        group->erase(alert);
        if (group->empty()) take(group);
        if (!isOnScreen) return;
        ui_.showAlert(request);
        showFront();
        return;
    }
}

void ErrorDialogManager::withdrawScrims(const AlertData& request) {
    const auto group = firstScrimGroup();
    if (group == queue_.end()) return;

    const bool isOnScreen = group == queue_.begin();
    const Group withdrawn = take(group);
    if (isOnScreen) ui_.showAlert(request);
    // The requester has found the network again, so the others may retry.
    for (const AlertData& alert : withdrawn) {
        if (alert.onActionMessage == request.onActionMessage) continue;
        log.trace(L"Auto-Accept clicked...");
        answer(alert, kAccepted);
    }
    if (isOnScreen) showFront();
}

ErrorDialogManager::Queue::iterator ErrorDialogManager::firstScrimGroup() {
    return std::ranges::find_if(queue_, isScrim, kindOf);
}

// Whoever hears of an alert's end may ask at once whether any is left, so it leaves first.
ErrorDialogManager::Group ErrorDialogManager::take(Queue::iterator group) {
    Group taken = std::move(*group);
    queue_.erase(group);
    hasDialogs_ = !queue_.empty();
    return taken;
}

void ErrorDialogManager::showFront(bool online, bool suppressBar) {
    if (queue_.empty()) return;
    AlertData& front = queue_.front().front();
    if (needsConnection(front.visibilityState)) {
        sleepFor(kScrimDelay);
        // Ahead of the test for continuing offline, so that the connection is watched behind the
        // bar too.
        startChecker();
        chooseScrimText(front, online);
    }
    if (front.visibilityState != NoNetwork || !continueOffline_) {
        ui_.showAlert(front);
        return;
    }
    if (!suppressBar) ui_.showContinueOfflineBar(front);
    answerGroup(queue_.begin(), kCancelled, /*isBehindBar=*/true);
    // Goes one level deep at most: a kind has a single group in the queue, so the next front is
    // not NoNetwork again.
    showFront(online);
}

// Swaps only the standard texts; a requester's own text matches neither and stays. The change is
// made in the queued alert, so `repeatFrontDialog` sends the text chosen last.
void ErrorDialogManager::chooseScrimText(AlertData& scrim, bool online) {
    const ScrimTexts& texts = scrimTexts();
    const std::wstring& unreachable =
        continueOffline_ ? texts.unreachableTextShort : texts.unreachableText;
    if (online && scrim.alertText == texts.noInternetText) scrim.alertText = unreachable;
    if (!online && scrim.alertText == unreachable) scrim.alertText = texts.noInternetText;
}

void ErrorDialogManager::answer(const AlertData& alert, const wchar_t* suffix) const {
    gateway_.sendAsyncMessageToApplet({.targetID = alert.receiver.id,
                                       .targetVersion = alert.receiver.version,
                                       .targetInstanceID = alert.receiver.instanceId,
                                       .message = alert.onActionMessage + suffix,
                                       .xmlData = alert.context});
}

void ErrorDialogManager::answerGroup(Queue::iterator group, const wchar_t* suffix,
                                     bool isBehindBar) {
    const bool isOnScreen = group == queue_.begin();
    const Group answered = take(group);
    for (const AlertData& alert : answered) answer(alert, suffix);
    if (isOnScreen) hide(answered.front(), isBehindBar);
}

// Works on its own copy, because the UI is told to hide by sending it the alert with a changed
// visibility. A scrim goes out as HideNoNetwork, but as HideModal when the bar stood in for it.
void ErrorDialogManager::hide(AlertData alert, bool isBehindBar) const {
    alert.visibilityState =
        isScrim(alert.visibilityState) && !isBehindBar ? HideNoNetwork : HideModal;
    ui_.showAlert(alert);
    if (!surroundings_.hasUser()) ui_.showWaitingSpinner();
}

const ScrimTexts& ErrorDialogManager::scrimTexts() {
    if (!scrimTexts_) scrimTexts_ = ScrimTexts::load(gateway_);
    return *scrimTexts_;
}

// The thread stays between two spells of checking, because it may be running this very task.
void ErrorDialogManager::startChecker() {
    // The schedule starts afresh only with a new spell: a scrim that returns while the checker
    // still runs goes on from the step already reached.
    if (checkerRunning_.exchange(true)) return;
    schedule_ = {};
    SetEvnt(checkerWanted_);
    if (checkerThread_.isRunning()) return;
    if (!checkerThread_.startThread([this] { runChecker(); })) checkerRunning_ = false;
}

void ErrorDialogManager::runChecker() {
    while (WaitforEvent(checkerWanted_) == WaitResult::Signalled && !isStopping()) {
        // A signal can be left over: when the flag is cleared and set again before the inner loop
        // tests it, that loop simply goes on, and the signal is met here after the spell has
        // ended.
        if (!checkerRunning_) continue;
        log.info(L"CheckForInternet: Start");
        do {
            tasks_.run([this] { checkForInternet(); });
        } while (checkerRunning_ && sleepFor(kCheckInterval));
        log.info(L"Stopping CheckForInternet");
    }
}

void ErrorDialogManager::checkForInternet() {
    if (!checkerRunning_) return;
    if (firstGroupWaitingForNetwork() == queue_.end()) {
        if (!isOnline()) return;
        checkerRunning_ = false;
        surroundings_.announceOnline();
        return;
    }
    // `tick` stands first so that it counts on every check that has a scrim waiting. Offline, the
    // host is asked on each check; online, a fresh schedule makes the 6th, 21st, 51st, 111th and
    // 411th of these checks due, and none after.
    if (!schedule_.tick() && online_) return;

    const bool online = isOnline();
    // Cannot be `end()`: the queue is unchanged since the test above, and only `onCancel`, itself
    // a task, sets `continueOffline_`. Another thread can clear it meanwhile, but that only lets
    // more groups match.
    const auto waiting = firstGroupWaitingForNetwork();
    // Has to be known before `answerGroup` invalidates the iterator.
    const bool uncoversNext = online && waiting == queue_.begin();
    if (online) {
        log.info(L"CheckForInternet: Auto retry on no network");
        answerGroup(waiting, kAccepted);
    } else {
        schedule_.backToFirstStep();
    }
    const bool hasChanged = std::exchange(online_, online) != online;
    if (hasChanged) log.info(L"CheckForInternet: Updating no network scrim");
    if (hasChanged || uncoversNext) showFront(online);
}

// Not a retry-after scrim: the server asked for the wait, and the network being back does not end
// it.
ErrorDialogManager::Queue::iterator ErrorDialogManager::firstGroupWaitingForNetwork() {
    return std::ranges::find_if(queue_, [this](const Group& group) {
        return kindOf(group) == SignIn || (kindOf(group) == NoNetwork && !continueOffline_);
    });
}

}  // namespace k7
