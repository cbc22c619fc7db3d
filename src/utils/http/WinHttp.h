// What the users of WinHTTP share.
#pragma once

#include <windows.h>

#include <winhttp.h>

#include <optional>
#include <string>

#include "utils/Handle.h"

namespace k7 {

using InternetHandle = UniqueHandle<HINTERNET, WinHttpCloseHandle>;

// The strongest of the schemes in the mask, or 0.
DWORD selectAuthScheme(DWORD supported);
const wchar_t* authSchemeName(DWORD scheme);
// Whether WinHTTP's own configuration names a proxy, which a session of the default access type
// then goes through.
bool hasDefaultProxy();
// One header of the response by WinHTTP's query level. Nothing when it is missing.
std::optional<std::wstring> queryHeaderText(HINTERNET request, DWORD query);

}  // namespace k7
