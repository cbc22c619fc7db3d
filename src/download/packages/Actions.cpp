#include "download/packages/Actions.h"

#include "download/packages/Assets.h"
#include "download/packages/PositiveNumber.h"
#include "utils/xml/XMLNode.h"

namespace k7 {

bool ActionBase::initFromXml(const XMLNode& action) {
    sequenceNumber_ = positiveNumber<uint32_t>(action.valueOf(L"sequence_no"));
    if (sequenceNumber_ == 0) return false;
    // A repeated key keeps its last value, as a repeated action number keeps its last action.
    for (const XMLNode& entry : action.select(L"action_data/data")) {
        data_[entry.valueOf(L"key")] = entry.valueOf(L"value");
    }
    return true;
}

bool ExtractAction::execute(const AssetBase& asset) const {
    const auto* compressed = dynamic_cast<const CompressedAssetBase*>(&asset);
    return compressed && compressed->extract();
}

std::unique_ptr<ActionBase> ActionFactory::createAction(const XMLNode& action) {
    if (action.valueOf(L"name") != L"extract") return nullptr;
    auto extraction = std::make_unique<ExtractAction>();
    if (!extraction->initFromXml(action)) return nullptr;
    return extraction;
}

}  // namespace k7
