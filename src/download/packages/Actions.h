// What a manifest may ask to be done with an asset once it is downloaded.
#pragma once

#include <cstdint>
#include <memory>

#include "utils/Types.h"

namespace k7 {

class AssetBase;
class XMLNode;

class ActionBase {
public:
    virtual ~ActionBase() = default;

    bool initFromXml(const XMLNode& action);
    uint32_t getSequenceNumber() const { return sequenceNumber_; }
    // The key and value entries that the manifest gives the action.
    const StringMap& getData() const { return data_; }
    virtual bool execute(const AssetBase& asset) const = 0;

private:
    uint32_t sequenceNumber_ = 0;
    StringMap data_;
};

// Unpacks a compressed asset, and fails for any other.
class ExtractAction final : public ActionBase {
public:
    bool execute(const AssetBase& asset) const override;
};

namespace ActionFactory {

// Null for an unknown action, and for one without a sequence number.
std::unique_ptr<ActionBase> createAction(const XMLNode& action);

}  // namespace ActionFactory
}  // namespace k7
