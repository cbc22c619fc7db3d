#include "utils/json/Xml2Json.h"

// The values hold 64-bit numbers, which this target aligns to eight bytes, where the pool would
// hand out blocks aligned to four on a 32-bit target.
#define RAPIDJSON_ALIGN(x) (((x) + 7u) & ~static_cast<size_t>(7u))

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <memory>

#include "utils/xml/WellFormed.h"

namespace k7 {
namespace {

using Allocator = rapidjson::Document::AllocatorType;
using Node = rapidxml::xml_node<>;
using rapidjson::Value;

constexpr auto kTextName = "#text";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameChar(char c) {
    return c != '\0' && !isSpace(c) && !std::strchr("/>?", c);
}

bool isAttributeNameChar(char c) {
    return c != '\0' && !isSpace(c) && !std::strchr("/<>=?!", c);
}

void skipSpace(const char*& at) {
    while (isSpace(*at)) ++at;
}

// Just past the end mark, or null when the text ends first.
const char* after(const char* at, const char* end) {
    const char* found = std::strstr(at, end);
    return found ? found + std::strlen(end) : nullptr;
}

// Past a document type's closing ">", with its "[...]" parts nested; null when the text ends first.
const char* afterDocumentType(const char* at) {
    for (int brackets = 0; *at && (brackets > 0 || *at != '>'); ++at) {
        if (*at == '[') ++brackets;
        if (*at == ']' && brackets > 0) --brackets;
    }
    return *at ? at + 1 : nullptr;
}

// Past a start tag's name and attributes, at its ">" or "/>"; null where the parser would fail.
const char* afterAttributes(const char* at) {
    while (isAttributeNameChar(*at)) {
        while (isAttributeNameChar(*at)) ++at;
        skipSpace(at);
        if (*at++ != '=') return nullptr;
        skipSpace(at);
        const char quote = *at++;
        if (quote != '\'' && quote != '"') return nullptr;
        at = std::strchr(at, quote);
        if (!at) return nullptr;
        skipSpace(++at);
    }
    return at;
}

// Whether no element lies deeper below a top-level one than the XML parser allows. The converting
// parser recurses once for each level before any check of its own can run, so this reads the text
// first, as that parser reads it with its default settings, without recursing. Where the parser
// would fail, this stops too, or reads on; either way it counts no fewer levels than the parser
// would enter.
bool isShallowEnough(const char* at) {
    int open = 0;
    while ((at = std::strchr(at, '<'))) {
        ++at;
        if (*at == '/') {
            if (open == 0) return true;
            for (++at; isNameChar(*at);) ++at;
            skipSpace(at);
            if (*at++ != '>') return true;
            --open;
        } else if (*at == '?') {
            at = after(at + 1, "?>");
        } else if (*at == '!') {
            if (std::strncmp(at, "!--", 3) == 0) {
                at = after(at + 3, "-->");
            } else if (std::strncmp(at, "![CDATA[", 8) == 0) {
                at = after(at + 8, "]]>");
            } else if (std::strncmp(at, "!DOCTYPE", 8) == 0 && isSpace(at[8])) {
                at = afterDocumentType(at + 9);
            } else {
                at = after(at + 1, ">");
            }
        } else {
            if (!isNameChar(*at)) return true;
            if (open > kDeepestNesting) return false;
            while (isNameChar(*at)) ++at;
            skipSpace(at);
            at = afterAttributes(at);
            if (!at) return true;
            if (*at == '>') {
                ++open;
                ++at;
            } else if (std::strncmp(at, "/>", 2) == 0) {
                at += 2;
            } else {
                return true;
            }
        }
        if (!at) return true;
    }
    return true;
}

bool isText(const Node& node) {
    return node.type() == rapidxml::node_data || node.type() == rapidxml::node_cdata;
}

void addMember(Value& object, const char* name, Value value, Allocator& allocator) {
    const auto earlier = object.FindMember(name);
    if (earlier != object.MemberEnd()) {
        Value all{rapidjson::kArrayType};
        if (earlier->value.IsArray()) {
            all = earlier->value;
        } else {
            all.PushBack(earlier->value, allocator);
        }
        all.PushBack(value, allocator);
        value = all;
        object.RemoveMember(earlier);
    }
    object.AddMember(Value{name, allocator}, value, allocator);
}

Value convert(const Node& node, Allocator& allocator) {
    if (isText(node)) return {node.value(), allocator};

    const Node* const first = node.first_node();
    const bool holdsOnlyText =
        first && first->type() == rapidxml::node_data && !first->next_sibling();
    if (!node.first_attribute() && !first) return {};
    if (!node.first_attribute() && holdsOnlyText) return convert(*first, allocator);

    Value object{rapidjson::kObjectType};
    if (holdsOnlyText) addMember(object, kTextName, convert(*first, allocator), allocator);
    for (auto* attribute = node.first_attribute(); attribute;
         attribute = attribute->next_attribute()) {
        const std::string name = std::string{"@"} + attribute->name();
        addMember(object, name.c_str(), {attribute->value(), allocator}, allocator);
    }
    for (const Node* child = first; child && !holdsOnlyText; child = child->next_sibling()) {
        addMember(object, isText(*child) ? kTextName : child->name(), convert(*child, allocator),
                  allocator);
    }
    return object;
}

}  // namespace

std::optional<std::string> xml2json(std::string xml) try {
    if (!isShallowEnough(xml.c_str())) return std::nullopt;
    // It has 64 KiB of nodes inside, too much for a stack that may be the host's.
    const auto document = std::make_unique<rapidxml::xml_document<>>();
    document->parse<0>(xml.data());

    rapidjson::Document json{rapidjson::kObjectType};
    Allocator& allocator = json.GetAllocator();
    for (const Node* node = document->first_node(); node; node = node->next_sibling()) {
        json.AddMember(Value{node->name(), allocator}, convert(*node, allocator), allocator);
    }

    rapidjson::StringBuffer text;
    rapidjson::Writer writer{text};
    json.Accept(writer);
    return text.GetString();
} catch (const rapidxml::parse_error&) {
    return std::nullopt;
}

}  // namespace k7
