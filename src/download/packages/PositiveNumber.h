#pragma once

#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>

namespace k7 {

// A count or size of a package's documents. 0, which they never allow, unless the text begins with
// a decimal number that is positive and fits.
template <typename Number>
Number positiveNumber(const std::wstring& text) {
    const int64_t number = std::wcstoll(text.c_str(), nullptr, 10);
    return std::in_range<Number>(number) ? static_cast<Number>(number) : 0;
}

}  // namespace k7
