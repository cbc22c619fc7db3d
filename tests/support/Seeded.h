#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace k7 {

// The randomised tests run briefly by default. K7_ROUNDS runs them at length, and K7_SEED starts
// their random numbers elsewhere; a failure names its seed, so that it can be run again.
inline int rounds(int byDefault) {
    const char* wanted = std::getenv("K7_ROUNDS");
    return wanted ? std::atoi(wanted) : byDefault;
}

inline uint32_t seed(uint32_t byDefault) {
    const char* wanted = std::getenv("K7_SEED");
    return wanted ? static_cast<uint32_t>(std::strtoul(wanted, nullptr, 10)) : byDefault;
}

// A few random edits of a text: a character changed or cut, runs of digits, a piece repeated, and
// the sequences that trip parsers and format functions.
template <typename Text>
Text mutated(Text text, std::mt19937& random) {
    using Char = typename Text::value_type;
    constexpr std::string_view kTrap = "%s%n&#0;<![CDATA[";
    for (int edits = 1 + random() % 3; edits > 0 && !text.empty(); --edits) {
        const size_t at = random() % text.size();
        switch (random() % 5) {
            case 0: text[at] = static_cast<Char>(random()); break;
            case 1: text.erase(at, random() % 8); break;
            case 2: text.insert(at, random() % 40, Char{'9'}); break;
            case 3: text.insert(at, text.substr(random() % text.size(), 30)); break;
            default: text.insert(at, Text(kTrap.begin(), kTrap.end())); break;
        }
    }
    return text;
}

namespace pieces {

template <typename Text>
size_t endOfString(const Text& text, size_t at) {
    for (size_t end = at + 1; end < text.size(); ++end) {
        if (text[end] == '\\') {
            ++end;
        } else if (text[end] == '"') {
            return end + 1;
        }
    }
    return text.size();
}

// An element with its children.
template <typename Text>
size_t endOfElement(const Text& text, size_t at) {
    int depth = 0;
    for (size_t tag = at; tag < text.size(); tag = text.find('<', tag + 1)) {
        const size_t close = text.find('>', tag);
        if (close == Text::npos) break;
        const auto next = tag + 1 < text.size() ? text[tag + 1] : '>';
        const bool isEmpty = text[close - 1] == '/' || next == '!' || next == '?';
        depth += next == '/' ? -1 : isEmpty ? 0 : 1;
        if (depth <= 0) return close + 1;
    }
    return text.size();
}

// A JSON value: an object or an array, with brackets counted outside strings, or a scalar.
template <typename Text>
size_t endOfValue(const Text& text, size_t at) {
    if (at >= text.size()) return text.size();
    if (text[at] == '"') return endOfString(text, at);
    int depth = 0;
    for (size_t end = at; end < text.size(); ++end) {
        const auto c = text[end];
        if (c == '"') {
            end = endOfString(text, end) - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth <= 0) return depth == 0 ? end + 1 : end;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\n')) {
            return end;
        }
    }
    return text.size();
}

// A piece of a document: an element, the text between two tags, a JSON member or value. Edits
// drop or repeat the whole, and give the value another.
struct Piece {
    size_t start, end, valueStart, valueEnd;
};

template <typename Text>
std::optional<Piece> at(const Text& text, size_t at) {
    constexpr std::string_view kOpeners = "<>{[\"-0123456789tfn";
    while (at < text.size() && kOpeners.find(static_cast<char>(text[at])) == kOpeners.npos) ++at;
    if (at >= text.size()) return std::nullopt;
    if (text[at] == '<') {
        const size_t end = endOfElement(text, at);
        return Piece{at, end, at, end};
    }
    if (text[at] == '>') {
        const size_t end = std::min(text.find('<', at), text.size());
        return Piece{at + 1, end, at + 1, end};
    }
    const size_t end = endOfValue(text, at);
    if (text[at] != '"' || end >= text.size() || text[end] != ':') return Piece{at, end, at, end};
    const size_t value = std::min(text.find_first_not_of(' ', end + 1), text.size());
    const size_t valueEnd = endOfValue(text, value);
    return Piece{at, valueEnd, value, valueEnd};
}

}  // namespace pieces

// A damaged copy of a document that a service or a peer sends, XML or JSON: the edits of
// `mutated`, or the document cut short or emptied, or one of its pieces (an element, the text of
// one, a JSON member or value) dropped, repeated, or replaced by a value of another kind, a huge
// number or a huge string.
template <typename Text>
Text damaged(Text text, std::mt19937& random) {
    const std::string huge(70000, 'A');
    const std::string values[] = {"",
                                  "-1",
                                  "0",
                                  "4294967296",
                                  "99999999999999999999999999",
                                  "1e999999",
                                  "-0.5",
                                  "null",
                                  "true",
                                  "[]",
                                  "{}",
                                  "\"\"",
                                  "<x/>",
                                  std::string(5000, '9'),
                                  huge,
                                  '"' + huge + '"'};
    const int kind = static_cast<int>(random() % 8);
    if (kind == 0 || text.empty()) return mutated(std::move(text), random);
    if (kind == 1) return text.substr(0, random() % text.size());
    if (kind == 2) return {};

    const auto piece = pieces::at(text, random() % text.size());
    if (!piece) return mutated(std::move(text), random);
    const auto& [start, end, valueStart, valueEnd] = *piece;
    if (kind <= 4) {
        const bool comma = end < text.size() && text[end] == ',';
        text.erase(start, end - start + (comma ? 1 : 0));
    } else if (kind == 5) {
        Text copy = text.substr(start, end - start);
        // Members and array values are separated; elements and texts are not.
        if (text[start] != '<' && (start == 0 || text[start - 1] != '>')) copy += ',';
        text.insert(start, copy);
    } else {
        const std::string& value = values[random() % std::size(values)];
        text.replace(valueStart, valueEnd - valueStart, Text(value.begin(), value.end()));
    }
    return text;
}

}  // namespace k7
