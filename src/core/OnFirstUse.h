#pragma once

#include <optional>

#include "utils/threads/Guarded.h"

namespace k7 {

// A value that is made when first asked for and never changes afterwards. Making it usually asks
// the host, so no lock is held meanwhile: of two threads that race, the first to finish wins.
// Callable from any thread.
template <typename T>
class OnFirstUse {
public:
    template <typename Make>
    const T& get(Make make) {
        if (const auto value = value_.lock(); *value) return **value;
        T made = make();
        const auto value = value_.lock();
        if (!*value) value->emplace(std::move(made));
        return **value;
    }

private:
    Guarded<std::optional<T>> value_;
};

}  // namespace k7
