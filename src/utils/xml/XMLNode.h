#pragma once

#include <memory>

#include "utils/Types.h"

namespace pugi {
class xml_document;
class xml_node;
struct xml_attribute_struct;
struct xml_node_struct;
}  // namespace pugi

namespace k7 {

class XMLNode;
using XMLNodeList = std::vector<XMLNode>;

// A node of any kind, or none. It keeps its document alive, but does not survive the replacement
// of an ancestor's content. Reading a null node gives empty results. An attribute has neither
// children nor attributes of its own, and takes none.
class XMLNode {
public:
    XMLNode() = default;

    explicit operator bool() const { return node_ != nullptr; }
    bool isElement() const;

    // "#text" for a text node.
    std::wstring name() const;
    // With the text of all its descendants.
    std::wstring text() const;
    std::wstring attribute(const wchar_t* name) const;
    // Serialised, its own tags included.
    std::wstring xml() const;

    // The nodes that an XPath matches, starting from this one.
    XMLNodeList select(const wchar_t* query) const;
    // The text of the first of them.
    std::wstring valueOf(const wchar_t* query) const;

private:
    friend class XMLParser;

    XMLNode(std::shared_ptr<pugi::xml_document> document, const pugi::xml_node& node,
            pugi::xml_attribute_struct* attribute = nullptr);
    // The element or other node; null for an attribute, so that nothing reaches its owner.
    pugi::xml_node get() const;

    std::shared_ptr<pugi::xml_document> document_;
    pugi::xml_node_struct* node_ = nullptr;
    pugi::xml_attribute_struct* attribute_ = nullptr;
};

}  // namespace k7
