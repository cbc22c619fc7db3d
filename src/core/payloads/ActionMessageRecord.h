#pragma once

#include "utils/Types.h"

namespace k7 {

// The named texts of a one-up view.
struct ActionMessageRecord {
    StringMap texts;

    bool hasActionMessage() const { return !valueIn(texts, L"actionMessage").empty(); }
};

}  // namespace k7
