// How the payload records read and write their numbers and enumerations.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwchar>
#include <string>

namespace k7 {

// The leading decimal number, or 0.
inline int32_t leadingNumber(const std::wstring& text) {
    return std::wcstol(text.c_str(), nullptr, 10);
}

// The names of an enumeration's values, by number. What has no name counts as the fallback.
template <typename Enum, size_t Count>
struct EnumNames {
    std::array<std::wstring_view, Count> names;
    Enum fallback;

    Enum valueOf(std::wstring_view name) const {
        const auto found = std::ranges::find(names, name);
        if (name.empty() || found == names.end()) return fallback;
        return static_cast<Enum>(found - names.begin());
    }

    std::wstring_view nameOf(Enum value) const {
        const auto number = static_cast<size_t>(value);
        const bool hasName = number < Count && !names[number].empty();
        return names[hasName ? number : static_cast<size_t>(fallback)];
    }
};

}  // namespace k7
