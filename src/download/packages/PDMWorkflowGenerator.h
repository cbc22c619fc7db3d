// The steps that each mode of the package download manager runs.
#pragma once

#include <span>

#include "download/packages/PDMRecords.h"

namespace k7 {

enum class PDMStep {
    DOWNLOAD_ASSET_MANIFEST = 0,
    PARSE_ASSET_MANIFEST = 1,
    DOWNLOAD_ASSET_VALIDATION = 2,
    PREPARE_ASSET_DOWNLOAD = 3,
    CHECK_ASSET_DOWNLOADED = 4,
    DOWNLOAD_ASSET = 5,
    VALIDATE_ASSET_SIGNATURE = 6,
    EXECUTE_ASSET_ACTIONS = 7,
};

struct WeightedStep {
    PDMStep step;
    // Its share of the whole run, in percent.
    int32_t weight = 0;
};

namespace PDMWorkflowGenerator {

// None for an unknown mode.
std::span<const WeightedStep> generateWorkflow(PDMMode mode);

}  // namespace PDMWorkflowGenerator
}  // namespace k7
