#include "utils/json/JsonUtils.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>

#include "utils/StringUtils.h"

namespace k7 {
namespace {

using StringUtils::UTF8StringToWide;

constexpr auto kJoiner = L"{|}";

std::wstring scalarText(const Json::Value& value) {
    if (value.type() != Json::realValue) return UTF8StringToWide(value.asString());
    char digits[320];  // The largest double has 309 before the point.
    std::snprintf(digits, sizeof digits, "%.3f", value.asDouble());
    return UTF8StringToWide(digits);
}

void appendExpanded(std::wstring& out, const Json::Value& container) {
    for (auto entry = container.begin(); entry != container.end(); ++entry) {
        std::wstring text;
        jsonValueToWString(text, *entry, {}, true);
        if (container.isArray() && text.empty()) continue;
        if (!out.empty()) out += kJoiner;
        if (container.isObject())
            out += UTF8StringToWide(entry.name()) + (text.empty() ? L"" : L"=");
        out += text;
    }
}

bool isContainer(const Json::Value& value) {
    return value.isArray() || value.isObject();
}

}  // namespace

std::optional<Json::Value> parseJson(std::string_view utf8) try {
    Json::Value value;
    if (utf8.empty() ||
        !Json::Reader{}.parse(utf8.data(), utf8.data() + utf8.size(), value, false)) {
        return std::nullopt;
    }
    return value;
} catch (const std::exception&) {
    // That is how the reader reports its nesting limit.
    return std::nullopt;
}

std::optional<Json::Value> parseJson(std::wstring_view text) {
    return parseJson(StringUtils::wideToUTF8String(text));
}

std::string writeJson(const Json::Value& value) {
    return Json::FastWriter{}.write(value);
}

std::wstring writeWideJson(const Json::Value& value) {
    return UTF8StringToWide(writeJson(value));
}

const Json::Value& jsonMember(const Json::Value& value, std::string_view name) {
    if (!value.isObject()) return Json::Value::nullSingleton();
    return value[std::string{name}];
}

const Json::Value& findJsonPath(const Json::Value& value, std::string_view path) {
    const Json::Value* reached = &value;
    for (const std::string& name : StringUtils::split(path, ".")) {
        if (!name.empty()) reached = &jsonMember(*reached, name);
    }
    return *reached;
}

const Json::Value& jsonArray(const Json::Value& value, std::string_view path) {
    const Json::Value& found = findJsonPath(value, path);
    return found.isArray() ? found : Json::Value::nullSingleton();
}

std::wstring jsonText(const Json::Value& value, std::string_view path) {
    const Json::Value& found = findJsonPath(value, path);
    return isContainer(found) ? std::wstring{} : UTF8StringToWide(found.asString());
}

std::optional<int64_t> jsonInteger(const Json::Value& value, std::string_view path) {
    const Json::Value& found = findJsonPath(value, path);
    const bool fits = found.type() == Json::realValue
                          ? found.asDouble() >= -0x1p63 && found.asDouble() < 0x1p63
                          : found.isInt64();
    return fits ? std::optional{found.asInt64()} : std::nullopt;
}

bool jsonValueToWString(std::wstring& out, const Json::Value& value, std::string_view path,
                        bool expand) {
    const Json::Value& found = findJsonPath(value, path);
    if (!isContainer(found)) {
        out = scalarText(found);
        return true;
    }
    if (expand) appendExpanded(out, found);
    return false;
}

bool flattenJsonObject(const Json::Value& value, StringMap& out, std::string_view path) {
    const Json::Value& object = findJsonPath(value, path);
    if (!object.isObject()) return false;
    bool stored = false;
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (isContainer(*member)) continue;
        out[UTF8StringToWide(member.name())] = scalarText(*member);
        stored = true;
    }
    return stored;
}

}  // namespace k7
