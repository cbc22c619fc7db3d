// What becomes of a download's files when it has ended and they are closed.
#pragma once

#include "download/engine/DownloadGlobalData.h"

namespace k7 {

// Renames or unpacks the partial file onto the target, which must not exist.
bool finishOutput(DownloadGlobalData& data);

// Deletes what the download created, so that the next one starts from scratch.
void cleanOutput(DownloadGlobalData& data);

}  // namespace k7
