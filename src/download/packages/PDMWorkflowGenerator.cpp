#include "download/packages/PDMWorkflowGenerator.h"

namespace k7 {
namespace {

using enum PDMStep;

constexpr WeightedStep kFromManifestUrl[] = {
    {DOWNLOAD_ASSET_MANIFEST, 5}, {PARSE_ASSET_MANIFEST}, {DOWNLOAD_ASSET_VALIDATION, 5},
    {PREPARE_ASSET_DOWNLOAD},     {DOWNLOAD_ASSET, 70},   {EXECUTE_ASSET_ACTIONS, 20},
};

constexpr WeightedStep kSingleFile[] = {{DOWNLOAD_ASSET, 100}, {VALIDATE_ASSET_SIGNATURE}};

constexpr WeightedStep kFromManifestText[] = {
    {PARSE_ASSET_MANIFEST},   {DOWNLOAD_ASSET_VALIDATION, 5}, {PREPARE_ASSET_DOWNLOAD},
    {CHECK_ASSET_DOWNLOADED}, {DOWNLOAD_ASSET, 95},           {EXECUTE_ASSET_ACTIONS},
};

}  // namespace

std::span<const WeightedStep> PDMWorkflowGenerator::generateWorkflow(PDMMode mode) {
    switch (mode) {
        case PDMMode::ManifestUrl: return kFromManifestUrl;
        case PDMMode::SingleFile: return kSingleFile;
        case PDMMode::ManifestText: return kFromManifestText;
    }
    return {};
}

}  // namespace k7
