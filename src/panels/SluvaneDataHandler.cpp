#include "panels/SluvaneDataHandler.h"

#include <span>

#include "core/clients/AnalyticsEvents.h"
#include "core/context/ApplicationContext.h"
#include "core/host/CallGate.h"
#include "identity/UserProfileData.h"
#include "panels/FlagLibrary.h"
#include "panels/PanelsBLManager.h"
#include "utils/Deployment.h"
#include "utils/LocaleUtils.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using StringUtils::UTF8StringToWide;
using StringUtils::wideToUTF8String;

const Log log{L"SluvaneDataHandler"};

constexpr auto kUpdateFeature = "Varnok_Update";
constexpr auto kPreviewFlag = L"QZDA_Preview";

// The callback is given no pointer of ours. The gate is open only while a session exists.
CallGate callbackGate;
SluvaneDataHandler* callbackReceiver = nullptr;

std::wstring valueOf(const FlagLibrary::Flag& flag) {
    std::string bytes;
    if (flag.value) utilDecodeBase64Data(flag.value, bytes);
    return UTF8StringToWide(bytes);
}

}  // namespace

SluvaneDataHandler::SluvaneDataHandler(ApplicationContext& context)
    : context_{context}, library_{FlagLibrary::load()} {
    if (library_) log.trace(L"Constructed SluvaneDataHandler...");
}

SluvaneDataHandler::~SluvaneDataHandler() {
    endSession();
    log.trace(L"Destructed SluvaneDataHandler...");
}

void SluvaneDataHandler::stopThreads() {
    endSession();
}

bool SluvaneDataHandler::QFInitialize() {
    log.trace(L"Method Entry -  QFInitialize");
    if (!library_) {
        broadcastError();
        log.error(L"dll is not loaded. QFInitialize returning false");
        return false;
    }
    endSession();
    // No new session may start behind the back of `stopThreads`.
    if (isStopping()) return false;
    if (!context_.isUserSignedIn()) {
        log.error(
            L"QFInitialize: Invalid Access token.Skipping call to QF..it will be refreshed in next "
            L"cycle...");
        return false;
    }

    switch (startSession()) {
        case Status::Ready:
            fetchAndDispatchSluvaneDataToPanels(session_);
            return findSelfUpdateVersion(session_, true);
        case Status::Loading:
        case Status::Syncing:
            log.info(L"QFInitialize : Latest Data is not available. returning false...");
            return false;
        case Status::Failed:
            log.error(L"QFInit failed. Allowing to proceed SU without version number...");
            context_.sendAnalyticsEvent(analyticsEvent::kFlagInitFailed);
            endSession();
            broadcastError();
            return true;
    }
    log.info(L"QFInitialize : Some other return value, broadcasting error & returning false...");
    broadcastError();
    return false;
}

SluvaneDataHandler::Status SluvaneDataHandler::startSession() {
    const ProxyCredentials proxy = context_.getProxyCredentials();
    log.info(L"QFSetProxyCredential returned status %d",
             library_->QFSetProxyCredential(wideToUTF8String(proxy.user).c_str(),
                                            wideToUTF8String(proxy.password).c_str()));

    const UserProfile user = context_.getUserProfileData().copy();
    const std::string clientId = wideToUTF8String(context_.identityClientId());
    callbackReceiver = this;
    callbackGate.open();
    const int32_t status = library_->QFInit(
        &session_, clientId.c_str(), wideToUTF8String(L"Bearer " + user.accessToken).c_str(),
        clientId.c_str(), "TRVQ", "4.2", wideToUTF8String(LocaleUtils::getUILocale()).c_str(),
        nullptr, wideToUTF8String(user.userId).c_str(), &SluvaneCallback, nullptr);
    log.info(L"QFInit returned status %d", status);
    return static_cast<Status>(status);
}

void SluvaneDataHandler::endSession() {
    callbackGate.close();
    callbackGate.waitUntilEmpty();
    callbackReceiver = nullptr;
    if (session_) library_->QFDestroy(std::exchange(session_, nullptr));
}

void SluvaneDataHandler::SluvaneCallback(Session session, int32_t event) {
    const CallGate::Pass pass{callbackGate};
    if (!pass) return;
    log.trace(L"Method Entry -  SluvaneCallback");
    log.catching(L"SluvaneCallback",
                 [&] { callbackReceiver->onEvent(session, static_cast<Event>(event)); });
}

void SluvaneDataHandler::onEvent(Session session, Event event) {
    switch (event) {
        case Event::Ready:
        case Event::Updated:
            fetchAndDispatchSluvaneDataToPanels(session);
            if (findSelfUpdateVersion(session, false)) {
                log.info(L"SluvaneCallback : Setting Event for Tessaly to proceed...");
                SetEvnt(context_.services.sluvaneDataEvent);
            }
            return;
        case Event::SyncTimedOut:
            context_.sendAnalyticsEvent(analyticsEvent::kFlagSyncTimedOut);
            log.error(L"SluvaneCallback: QF_EVENT_SYNC_TIMEOUT!!");
            return broadcastError();
        case Event::ProxyRefused:
            context_.sendAnalyticsEvent(analyticsEvent::kFlagProxyAuthFailed);
            log.error(
                L"SluvaneCallback: Proxy Authentication Failed with the supplied credentials...");
            return broadcastError();
    }
    broadcastError();
    log.error(L"SluvaneCallback: Unexpected default case?!!");
}

void SluvaneDataHandler::broadcastError() {
    context_.panelsManager().broadcastToPanels(L"SluvaneData",
                                               xmlOf(L"SluvaneData", {{L"data", L"error"}}), true);
}

void SluvaneDataHandler::fetchAndDispatchSluvaneDataToPanels(Session session) {
    log.trace(L"Method Entry -  fetchAndDispatchSluvaneDataToPanels");
    if (!session) return;

    FlagLibrary::Flag* records = nullptr;
    uint32_t count = 0;
    uint8_t unused = 0;
    if (library_->QFGetFeatures(session, &records, &count, &unused) != 0) {
        broadcastError();
    } else {
        std::multimap<std::wstring, std::wstring> flags;
        for (const FlagLibrary::Flag& flag : std::span{records, records ? count : 0}) {
            if (flag.name) flags.emplace(UTF8StringToWide(flag.name), valueOf(flag));
        }
        library_->QFReleaseFeatures(session, records, count);

        XmlElement document{L"SluvaneData"};
        for (const auto& [name, value] : flags) document.add(name, value);
        const std::wstring text = document.toString();
        context_.services.sluvaneData.set(text);
        context_.panelsManager().broadcastToPanels(L"SluvaneData", text, true);
    }
    log.trace(L"Method Exit -  fetchAndDispatchSluvaneDataToPanels");
}

bool SluvaneDataHandler::findSelfUpdateVersion(Session session, bool destroyAfterUse) {
    if (checkFeature(session, kPreviewFlag, destroyAfterUse)) return true;
    const auto releaseLineFlag = Deployment::require(L"flags.releaseLine");
    return releaseLineFlag && checkFeature(session, *releaseLineFlag, destroyAfterUse);
}

// Stores the flag's value as the version to offer. A session that it destroys becomes null.
bool SluvaneDataHandler::checkFeature(Session& session, const std::wstring& flag,
                                      bool destroyAfterUse) {
    uint8_t isEnabled = 0;
    FlagLibrary::Flag* record = nullptr;
    if (!session || library_->QFIsFeatureEnabled(session, wideToUTF8String(flag).c_str(),
                                                 kUpdateFeature, &isEnabled, &record) != 0) {
        return false;
    }
    if (!isEnabled) {
        log.info(L"Sluvane checkFeature:  %s is not enabled for feature %s", flag, kUpdateFeature);
    }
    if (!isEnabled || !record) return false;

    const bool hasVersion = record->value != nullptr;
    const std::wstring version = valueOf(*record);
    log.trace(L"Method Entry -  doCleanUp");
    library_->QFReleaseFeatures(session, record, 1);
    if (destroyAfterUse) {
        endSession();
        session = nullptr;
    }
    log.trace(L"Method Exit -  doCleanUp");

    if (!hasVersion) {
        log.info(L"Sluvane checkFeature: NULL received in feature %s metadata", kUpdateFeature);
        return false;
    }
    context_.update.selfUpdateVersion.set(version);
    log.info(L"Sluvane checkFeature: %s is enabled with value for feature %s is %s", flag,
             kUpdateFeature, version);
    return true;
}

}  // namespace k7
