#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace k7 {

using namespace std::chrono_literals;

using StringList = std::vector<std::wstring>;
using StringMap = std::map<std::wstring, std::wstring>;
using Milliseconds = std::chrono::milliseconds;

// The entry of that name, or the empty text.
inline std::wstring valueIn(const StringMap& map, const std::wstring& name) {
    const auto entry = map.find(name);
    return entry == map.end() ? std::wstring{} : entry->second;
}

// How flags are written in answers and payloads.
constexpr const wchar_t* boolText(bool flag) {
    return flag ? L"true" : L"false";
}

}  // namespace k7
