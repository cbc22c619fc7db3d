#pragma once

#include <cstdint>
#include <cstdlib>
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

}  // namespace k7
