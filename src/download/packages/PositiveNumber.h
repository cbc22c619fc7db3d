#pragma once

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>

namespace k7 {

// A count or size of a package's documents. 0, which they never allow, unless the text begins with
// a decimal number that is positive and fits.
template <typename Number>
Number positiveNumber(const std::wstring& text) {
    const wchar_t* digits = text.c_str();
    while (std::iswspace(*digits)) ++digits;
    // The unsigned reading takes a minus sign for a count down from its largest value.
    if (*digits == L'-') return 0;
    errno = 0;
    const unsigned long long number = std::wcstoull(digits, nullptr, 10);
    // A number too large for 64 bits reads as the largest one, with this error.
    if (errno == ERANGE) return 0;
    return std::in_range<Number>(number) ? static_cast<Number>(number) : 0;
}

}  // namespace k7
