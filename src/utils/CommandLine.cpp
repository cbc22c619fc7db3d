#include "utils/CommandLine.h"

namespace k7 {
namespace {

constexpr std::wstring_view kNeedQuotes = L" \t\r\n\v\"";

// Whether the quote that the text opens with is closed by its last character, and no sooner.
bool isOneQuotedText(std::wstring_view text) {
    if (!text.starts_with(L'"')) return false;
    size_t at = 1;
    while (at < text.size() && text[at] != L'"') at += text[at] == L'\\' ? 2 : 1;
    return at == text.size() - 1;
}

}  // namespace

std::wstring inQuotes(std::wstring_view text) {
    // Backslashes stand for themselves, except before a quote, where they count in pairs.
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : text) {
        if (c == L'"') quoted.append(backslashes + 1, L'\\');
        backslashes = c == L'\\' ? backslashes + 1 : 0;
        quoted += c;
    }
    return quoted.append(backslashes, L'\\') + L'"';
}

std::wstring quoteArgument(std::wstring_view argument) {
    const size_t first = argument.find_first_of(kNeedQuotes);
    if (first == argument.npos && !argument.empty()) return std::wstring{argument};

    const std::wstring_view key = argument.substr(0, first);
    const std::wstring_view value = argument.substr(key.size());
    const bool isKey = key.empty() || (key.starts_with(L'-') && key.find(L'=') == key.size() - 1);
    if (isKey && isOneQuotedText(value)) return std::wstring{argument};
    if (isKey && value.starts_with(L'"') && value.find(L'"', 1) == value.size() - 1) {
        // An odd number of backslashes would escape the closing quote.
        const std::wstring_view text = value.substr(1, value.size() - 2);
        const size_t backslashes = text.size() - (text.find_last_not_of(L'\\') + 1);
        return backslashes % 2 == 0 ? std::wstring{argument} : std::wstring{key} + inQuotes(text);
    }
    return inQuotes(argument);
}

}  // namespace k7
