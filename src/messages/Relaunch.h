// Brings the client's window or one of its panels forward. Callable from any thread.
#pragma once

#include "utils/Types.h"

namespace k7 {

// The payload of "ShowTab".
std::wstring buildTabData(const std::wstring& appletID, const std::wstring& appletVersion);
// Whether the panel of this applet, such as "AppsPanel_BL", is hidden.
bool isHiddenPanel(const std::wstring& appletID);

// The command line with its root's "relaunch" attribute set. Empty when it is not XML.
std::wstring withRelaunchMark(const std::wstring& commandLineXml, bool relaunch);
// One "--name=text" for each child of the command line that the front end takes, not yet quoted.
StringList commandLineXmlToArguments(const std::wstring& commandLineXml);
// Starts the desktop front end with those arguments.
bool relaunchDesktopApp(const std::wstring& commandLineXml);

}  // namespace k7
