#pragma once

#include "utils/Types.h"

namespace k7 {

// The arguments that are handed to the self-update.
struct SelfUpdateData {
    StringMap arguments;

    static SelfUpdateData fromXml(std::wstring_view text);
    std::wstring toXml() const;
};

}  // namespace k7
