#pragma once

#include <cstdint>
#include <string>

namespace k7 {

enum class PinType { None = 0, Error = 1 };

// A mark on a navigation tab.
struct PinData {
    PinType type = PinType::None;
    int32_t index = -1;

    static PinData fromXml(std::wstring_view text);
    std::wstring toXml() const;
};

}  // namespace k7
