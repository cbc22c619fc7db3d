// Quoting for Windows command lines: whatever a text holds, it stays one argument.
#pragma once

#include <string>
#include <string_view>

namespace k7 {

// Always in double quotes, and read back as exactly this text: L"--path=" + inQuotes(path).
std::wstring inQuotes(std::wstring_view text);

// The argument as it must stand in a command line: in quotes when it needs them. One that is
// already well quoted, as "a b" or --key="a b", stays as it is.
std::wstring quoteArgument(std::wstring_view argument);

}  // namespace k7
