#pragma once

#include <optional>
#include <string>

namespace k7 {

// The compact JSON form of an XML text, both in UTF-8, or nothing when the text is malformed or
// nested more deeply than XMLParser allows. Attributes become "@name" members, texts "#text", and
// repeated elements one array.
std::optional<std::string> xml2json(std::string xml);

}  // namespace k7
