// Reads and writes JSON. Member names are matched and ordered without regard to case.
//
// Json::Value's own accessors throw when a value has another kind than expected, so read what a
// service, a cache or a peer sent through these functions, which never do. Stateless.
#pragma once

#include <json/value.h>

#include <optional>

#include "utils/Types.h"

namespace k7 {

// Nothing for a text that is not JSON, or is nested too deeply.
std::optional<Json::Value> parseJson(std::string_view utf8);
std::optional<Json::Value> parseJson(std::wstring_view text);
// Compact, with a line feed at the end.
std::string writeJson(const Json::Value& value);
std::wstring writeWideJson(const Json::Value& value);

// The lookups answer a part of `value`, or the null value when there is no such part.
// The name is taken whole, dots included.
const Json::Value& jsonMember(const Json::Value& value, std::string_view name);
// The path is member names joined by dots, and the empty one leads to the value itself.
const Json::Value& findJsonPath(const Json::Value& value, std::string_view path);
// Null unless it is an array, so that a `for` loop over it is safe either way.
const Json::Value& jsonArray(const Json::Value& value, std::string_view path = {});

// A string, or the JSON text of a number or boolean. Empty for anything else.
std::wstring jsonText(const Json::Value& value, std::string_view path = {});
// A number without its fraction. Nothing for anything else, and when it does not fit.
std::optional<int64_t> jsonInteger(const Json::Value& value, std::string_view path = {});

// A scalar replaces `out` (a real with three decimals) and gives true. An array or object gives
// false, and with `expand` is first appended in the form "a=1{|}b".
bool jsonValueToWString(std::wstring& out, const Json::Value& value, std::string_view path = {},
                        bool expand = false);
// Sets an entry for each scalar member of an object. False when there was none.
bool flattenJsonObject(const Json::Value& value, StringMap& out, std::string_view path = {});

}  // namespace k7
