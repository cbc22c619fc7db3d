#include "selfupdate/KeepUpToDate.h"

#include "core/clients/PrefsClient.h"
#include "core/context/ApplicationContext.h"
#include "processes/ElevationManagerClient.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"SelfUpdateStateMachine"};

constexpr auto kPreference = L"keepAppAlwaysUpToDate";
constexpr bool kGlobal = true;
constexpr auto kServiceStartTime = 3s;

}  // namespace

std::optional<bool> KeepUpToDate::storedPreference() const {
    const std::wstring value = context_.getAppPrefs().getValue(kPreference, L"", kGlobal);
    if (value.empty()) return std::nullopt;
    return value == stateText(true);
}

void KeepUpToDate::readPreference() {
    const bool isShown = context_.features.showAlwaysUpToDateCheckbox;
    log.trace(L"showAlwaysUpToDateCheckboxFromFeatureFlag %d", static_cast<int>(isShown));
    if (!isShown) {
        isServiceMode_ = false;
        if (context_.elevationManagerClient().isServiceRunning()) {
            log.info(
                L"Going to stop the already running service as feature is disabled from the VOZ");
        }
    } else if (const std::optional<bool> stored = storedPreference()) {
        apply(*stored);
    } else {
        apply(context_.features.alwaysUpToDateDefault);
        storeChoice();
        sendCheckBox(choice_);
    }
}

void KeepUpToDate::storeChoice() const {
    if (!context_.features.showAlwaysUpToDateCheckbox) return;
    context_.getAppPrefs().setValue(kPreference, stateText(choice_), kGlobal);
}

void KeepUpToDate::sendCheckBox(bool checked) const {
    const bool isShown = context_.features.showAlwaysUpToDateCheckbox;
    const std::wstring payload =
        xmlOf(L"message", {{L"featureState", isShown ? L"enabled" : L"disabled"},
                           {L"checkState", stateText(checked)}});
    log.trace(L"updateAlwaysUpToDateCheckBox Sending to ContainerUI ...%s", payload);
    context_.sendSyncMessageToUINative(L"updateAlwaysUpToDateCheckBox", payload);
}

bool KeepUpToDate::switchOn() {
    apply(true);
    const ElevationManagerClient& elevation = context_.elevationManagerClient();
    if (elevation.isServiceRunning()) return true;
    const ElevationReply reply = elevation.startService();
    if (reply.succeeded) connectToService();
    return reply.succeeded || !reply.isRefusal();
}

void KeepUpToDate::switchOff() {
    apply(false);
    const ElevationManagerClient& elevation = context_.elevationManagerClient();
    if (elevation.isServiceRunning()) elevation.deleteNrq();
}

bool KeepUpToDate::isAutomatic() const {
    return isServiceMode_ && context_.elevationManagerClient().isServiceRunning();
}

void KeepUpToDate::connectToService() const {
    context_.elevationManagerClient().establishCommunicationWithService();
    sleepFor(kServiceStartTime);
}

void KeepUpToDate::apply(bool on) {
    isServiceMode_ = on;
    choice_ = on;
}

}  // namespace k7
