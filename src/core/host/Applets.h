// The addresses of the library and of the peers that it reaches through the host.
#pragma once

namespace k7 {

namespace targetType {

constexpr auto kApplet = L"Applet";
constexpr auto kCore = L"Core";
constexpr auto kProcessExe = L"ProcessExe";
constexpr auto kCommandCenter = L"CmdCtr";

}  // namespace targetType

namespace applet {

// Every applet below has this version.
constexpr auto kVersion = L"1.0";

constexpr auto kLibrary = L"K7Container_BL";
constexpr auto kNativeUI = L"K7Container_UINative";
constexpr auto kPreferences = L"K7Prefs_CoreExt";
constexpr auto kAnalytics = L"Analytics_CoreExt";
constexpr auto kLocalization = L"LocManager_CoreExt";
constexpr auto kViewHost = L"Dravix_UIX";
constexpr auto kScriptContainer = L"JSContainer_BL";
constexpr auto kIdentity = L"MHR_Native";
constexpr auto kSignIn = L"SignInApp_BL";
constexpr auto kElevationManager = L"ElevationManager_CoreExt";
constexpr auto kTrayNotifications = L"TrayNotificationManager_CoreExt";
constexpr auto kNotificationClient = L"WNXClient_CoreExt";
constexpr auto kNotificationEngine = L"PXREngine";
constexpr auto kPlugIn = L"DorrickPlugin_CoreExt";
constexpr auto kAppsPanel = L"AppsPanel_BL";

}  // namespace applet
}  // namespace k7
