// What the users of WinHTTP share.
#pragma once

#include <windows.h>

#include <winhttp.h>

#include "utils/Handle.h"

namespace k7 {

using InternetHandle = UniqueHandle<HINTERNET, WinHttpCloseHandle>;

// The strongest of the schemes in the mask, or 0.
DWORD selectAuthScheme(DWORD supported);
const wchar_t* authSchemeName(DWORD scheme);
// Whether WinHTTP's own configuration names a proxy, which a session of the default access type
// then goes through.
bool hasDefaultProxy();

}  // namespace k7
