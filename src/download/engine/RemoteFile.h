// What a download asks the server about its file, before and between the transfers. The queries run
// on the calling thread, and leave the reason of a failure in the download's error info.
#pragma once

#include "download/engine/DownloadGlobalData.h"

namespace k7 {

// Learns the size, the ETag and whether ranges work. True at once when they are known.
bool retrieveRemoteFileSize(DownloadGlobalData& data, const StopSignal& interrupt);

std::optional<std::wstring> fetchETAGValueFromServer(DownloadGlobalData& data,
                                                     const StopSignal& interrupt);

}  // namespace k7
