#pragma once

#include <cstdint>
#include <string>

namespace k7 {

// The badge on the dock icon.
struct Dock {
    bool showCount = true;
    int32_t count = 0;

    static Dock fromXml(std::wstring_view text);
    std::wstring toXml() const;
};

}  // namespace k7
