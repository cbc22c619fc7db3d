// The names of the tracking events.
#pragma once

namespace k7::analyticsEvent {

// The sub-code of an event that has none.
constexpr auto kNoSubCode = L"NULL_SUB_CODE";

constexpr auto kDesktopAppLaunch = L"OQZK_DESKTOPAPP_LAUNCH";
constexpr auto kHeadlessLaunch = L"OQZK_HEADLESS_VARNOK_LAUNCH";
constexpr auto kSignInPrompt = L"OQZK_SIGN_IN_PROMPT";
constexpr auto kSignInAction = L"OQZK_SIGN_IN_ACTION";
constexpr auto kSignInLoaded = L"OQZK_SIGN_IN_LOADED";
constexpr auto kSignInComplete = L"OQZK_SIGN_IN_COMPLETE";
constexpr auto kEulaPrompt = L"OQZK_EULA_PROMPT";
constexpr auto kHomeVisit = L"OQZK_HOME_VISIT";
constexpr auto kAppsVisit = L"OQZK_APPS_VISIT";
constexpr auto kFilesVisit = L"OQZK_FILES_VISIT";
constexpr auto kFontsVisit = L"OQZK_FONTS_VISIT";
constexpr auto kAssetsVisit = L"OQZK_ASSETS_VISIT";
constexpr auto kMarblethVisit = L"OQZK_MARBLETH_VISIT";
constexpr auto kUcVisits = L"OQZK_UC_VISITS";
constexpr auto kSignOut = L"OQZK_SIGN_OUT";
constexpr auto kQuit = L"OQZK_QUIT";
constexpr auto kMarketingContext = L"OQZK_MKT_CONTEXT";
constexpr auto kSyncActionAndState = L"OQZK_SYNC_ACTION_AND_STATE";
constexpr auto kSelfUpdateAction = L"OQZK_BOOTSTRAP_SELF_UPDATE_ACTION";
constexpr auto kBootstrapStart = L"OQZK_BOOTSTRAP_INIT_START";
constexpr auto kBootstrapFatalError = L"OQZK_BOOTSTRAP_INIT_FATAL_ERROR";
constexpr auto kFlagSyncTimedOut = L"OQZK_UPDATE_QFSYNC_TIMEDOUT";
constexpr auto kFlagInitFailed = L"OQZK_UPDATE_QFINIT_FAILED";
constexpr auto kFlagWaitTimedOut = L"OQZK_UPDATE_QFSYNC_VARNOK_TIMEDOUT";
constexpr auto kFlagProxyAuthFailed = L"OQZK_QF_EVENT_PROXY_AUTH_FAILED";

}  // namespace k7::analyticsEvent
