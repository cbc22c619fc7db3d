// The rules of XML that pugixml, a forgiving parser, does not check by itself.
#pragma once

#include <string_view>

namespace pugi {
class xml_document;
}

namespace k7 {

// How many levels below the root an element may be. Nothing the library reads or sends comes near
// it; deeper texts are attacks on the stack of whatever recurses over them.
constexpr int kDeepestNesting = 256;

// Whether every "&" outside CDATA, comments and instructions begins a character reference or one
// of the five predefined entities. No other entity is ever expanded.
bool hasOnlyKnownReferences(std::wstring_view text);

// One root element, no text beside it, and no nesting so deep that it can only be an attack.
bool hasSoundStructure(pugi::xml_document& document);

}  // namespace k7
