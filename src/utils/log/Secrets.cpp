#include "utils/log/Secrets.h"

#include <algorithm>
#include <optional>

#include "utils/StringUtils.h"

namespace k7 {
namespace {

using namespace std::string_view_literals;
using Text = std::wstring_view;

// A "jump" is an address that signs in whoever opens it.
constexpr Text kSecretNameEndings[] = {L"token",  L"secret",        L"password",
                                       L"cookie", L"authorization", L"jump"};
constexpr Text kValueDelimiters = L"&<\"'\\, \t\r\n";

struct Range {
    size_t begin;
    size_t end;
};

bool isNameCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'_' || c == L'-' || c == L'.';
}

bool isSecretName(Text name) {
    return std::ranges::any_of(kSecretNameEndings, [&](Text ending) {
        return name.size() >= ending.size() &&
               StringUtils::equalsIgnoringCase(name.substr(name.size() - ending.size()), ending);
    });
}

Range upTo(Text text, size_t begin, size_t end) {
    return {begin, std::min(end, text.size())};
}

size_t skipBlanks(Text text, size_t at) {
    return std::min(text.find_first_not_of(L" \t\r\n", at), text.size());
}

// The quote at `at`, also as it looks inside XML text or inside a JSON string.
Text quoteAt(Text text, size_t at) {
    for (const Text quote : {L"\""sv, L"'"sv, L"\\\""sv, L"&quot;"sv}) {
        if (text.substr(at).starts_with(quote)) return quote;
    }
    return {};
}

std::optional<Range> quotedValue(Text text, size_t at) {
    const Text quote = quoteAt(text, at);
    if (quote.empty()) return std::nullopt;
    const size_t begin = at + quote.size();
    size_t end = text.find(quote, begin);
    while (end != text.npos && text[end - 1] == L'\\') end = text.find(quote, end + 1);
    return upTo(text, begin, end);
}

// <name>value</name>, escaped any number of times.
std::optional<Range> elementValue(Text text, Range name) {
    const Text before = text.substr(0, name.begin);
    if (!before.ends_with(L'<') && !before.ends_with(L"lt;")) return std::nullopt;
    const Text close = before.ends_with(L'<') ? L">"sv : L"gt;"sv;
    const size_t tagEnd = text.find(close, name.end);
    if (tagEnd == text.npos) return std::nullopt;
    const size_t slash = text.find(L'/', name.end);
    if (slash < tagEnd) return std::nullopt;

    const size_t begin = tagEnd + close.size();
    const size_t endTag =
        text.find(L'/' + std::wstring{text.substr(name.begin, name.end - name.begin)}, begin);
    if (endTag == text.npos) return Range{begin, text.size()};
    const size_t end = text.find_last_of(L"<&", endTag);
    return Range{begin, end == text.npos || end < begin ? endTag : end};
}

// "name": "value"
std::optional<Range> memberValue(Text text, Range name) {
    const Text quote = quoteAt(text, name.end);
    const size_t colon = skipBlanks(text, name.end + quote.size());
    if (quote.empty() || !text.substr(colon).starts_with(L':')) return std::nullopt;
    return quotedValue(text, skipBlanks(text, colon + 1));
}

// name=value, name="value", or name%3Dvalue inside another address.
std::optional<Range> assignedValue(Text text, Range name) {
    const Text rest = text.substr(name.end);
    const size_t sign = rest.starts_with(L'=') ? 1 : rest.starts_with(L"%3D") ? 3 : 0;
    if (sign == 0) return std::nullopt;
    const size_t begin = name.end + sign;
    if (const auto quoted = quotedValue(text, begin)) return quoted;
    return upTo(text, begin, text.find_first_of(kValueDelimiters, begin));
}

// Name: value, or Name : value
std::optional<Range> headerValue(Text text, Range name) {
    const size_t colon = name.end + (text.substr(name.end).starts_with(L' ') ? 1 : 0);
    if (!text.substr(colon).starts_with(L':')) return std::nullopt;
    return upTo(text, colon + 1, text.find_first_of(L"\r\n", colon));
}

std::optional<Range> secretAt(Text text, Range name) {
    const Text word = text.substr(name.begin, name.end - name.begin);
    if (const size_t header = word.find(L"eyJ"); word.find(L".eyJ", header) != word.npos) {
        return Range{name.begin + header, name.end};
    }
    if (word == L"Bearer" && text.substr(name.end).starts_with(L' ')) {
        return upTo(text, name.end + 1, text.find_first_of(kValueDelimiters, name.end + 1));
    }
    if (!isSecretName(word)) return std::nullopt;
    for (const auto form : {elementValue, memberValue, assignedValue, headerValue}) {
        if (const auto value = form(text, name)) return value;
    }
    return std::nullopt;
}

// The first secret at or after `from`, with its value not empty.
std::optional<Range> nextSecret(Text text, size_t from) {
    for (size_t at = from; at < text.size();) {
        Range name{at, at};
        while (name.end < text.size() && isNameCharacter(text[name.end])) ++name.end;
        at = std::max(name.end, at + 1);
        if (name.end == name.begin) continue;
        if (const auto secret = secretAt(text, name); secret && secret->end > secret->begin) {
            return secret;
        }
    }
    return std::nullopt;
}

}  // namespace

bool mayHoldSecrets(Text text) {
    // Every form has one of these, and the names of messages and most identifiers have none.
    return std::ranges::any_of(text, [](wchar_t c) {
        return c == L'<' || c == L'&' || c == L'=' || c == L'%' || c == L':' || c == L' ' ||
               c == L'J';
    });
}

std::wstring maskSecrets(Text text) {
    std::wstring masked;
    size_t copied = 0;
    for (auto secret = nextSecret(text, 0); secret; secret = nextSecret(text, copied)) {
        masked.append(text, copied, secret->begin - copied).append(kMaskedSecret);
        copied = secret->end;
    }
    return masked.append(text, copied);
}

bool holdsSecrets(Text text) {
    return mayHoldSecrets(text) && nextSecret(text, 0).has_value();
}

}  // namespace k7
