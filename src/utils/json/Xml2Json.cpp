#include "utils/json/Xml2Json.h"

#include "utils/xml/WellFormed.h"

// The values hold 64-bit numbers, which this target aligns to eight bytes, where the pool would
// hand out blocks aligned to four on a 32-bit target.
#define RAPIDJSON_ALIGN(x) (((x) + 7u) & ~static_cast<size_t>(7u))
// Parsing, and so the conversion that recurses over the parsed elements, refuses a text nested
// more deeply than XMLParser allows. The parser counts the outermost element too, and XMLParser
// counts the levels below it.
#define RAPIDXML_DEEPEST_NESTING (::k7::kDeepestNesting + 1)

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <rapidxml/rapidxml.hpp>

#include <memory>

namespace k7 {
namespace {

using Allocator = rapidjson::Document::AllocatorType;
using Node = rapidxml::xml_node<>;
using rapidjson::Value;

constexpr auto kTextName = "#text";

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
