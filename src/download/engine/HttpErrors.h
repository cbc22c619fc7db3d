// Sorts HTTP statuses and WinHTTP's errors into the categories of the retry rules, and logs them.
#pragma once

#include "download/engine/DownloadSettings.h"
#include "download/engine/ErrorManager.h"
#include "utils/log/LogFormat.h"

namespace k7 {

// Nothing for a status that is no error. `retryAfter` is that header's value.
std::optional<DownloadError> mapHttpStatus(uint32_t status, const std::wstring& retryAfter,
                                           const DownloadSettings& settings);
DownloadError mapWindowsError(uint32_t code);

// Being offline is too common to be logged as an error.
LogLevel logLevelOf(const DownloadError& error);

}  // namespace k7
