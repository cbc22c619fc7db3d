#pragma once

#include "download/engine/DownloadGlobalData.h"

namespace k7 {

// Queues a job for everything that a download that has been set up still lacks, and sets its
// pending count.
bool planJobs(DownloadGlobalData& data);

}  // namespace k7
