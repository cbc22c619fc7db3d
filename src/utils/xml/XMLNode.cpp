#include "utils/xml/XMLNode.h"

#include <pugixml.hpp>

#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

bool isText(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

struct TextCollector : pugi::xml_tree_walker {
    bool for_each(pugi::xml_node& node) override {
        if (isText(node)) text += node.value();
        return true;
    }
    std::wstring text;
};

struct TextWriter : pugi::xml_writer {
    void write(const void* data, size_t size) override {
        text.append(static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    }
    std::wstring text;
};

}  // namespace

XMLNode::XMLNode(std::shared_ptr<pugi::xml_document> document, const pugi::xml_node& node,
                 pugi::xml_attribute_struct* attribute)
    : document_{std::move(document)}, node_{node.internal_object()}, attribute_{attribute} {}

pugi::xml_node XMLNode::get() const {
    return attribute_ ? pugi::xml_node{} : pugi::xml_node{node_};
}

bool XMLNode::isElement() const {
    return !attribute_ && get().type() == pugi::node_element;
}

std::wstring XMLNode::name() const {
    if (attribute_) return pugi::xml_attribute{attribute_}.name();
    switch (get().type()) {
        case pugi::node_pcdata: return L"#text";
        case pugi::node_cdata: return L"#cdata-section";
        case pugi::node_comment: return L"#comment";
        default: return get().name();
    }
}

std::wstring XMLNode::text() const {
    if (attribute_) return pugi::xml_attribute{attribute_}.value();
    if (!get().first_child()) return get().value();
    TextCollector collector;
    get().traverse(collector);
    return std::move(collector.text);
}

std::wstring XMLNode::attribute(const wchar_t* name) const {
    return get().attribute(name).value();
}

std::wstring XMLNode::xml() const {
    if (attribute_) {
        const pugi::xml_attribute attribute{attribute_};
        return attributeXml(attribute.name(), attribute.value());
    }
    TextWriter writer;
    get().print(writer, L"", pugi::format_raw | pugi::format_skip_control_chars,
                pugi::encoding_wchar);
    return std::move(writer.text);
}

XMLNodeList XMLNode::select(const wchar_t* query) const {
    const pugi::xpath_node context =
        attribute_ ? pugi::xpath_node{pugi::xml_attribute{attribute_}, pugi::xml_node{node_}}
                   : pugi::xpath_node{get()};
    pugi::xpath_node_set matches = pugi::xpath_query{query}.evaluate_node_set(context);
    matches.sort();
    XMLNodeList nodes;
    for (const pugi::xpath_node& match : matches) {
        nodes.push_back({document_, match.node() ? match.node() : match.parent(),
                         match.attribute().internal_object()});
    }
    return nodes;
}

std::wstring XMLNode::valueOf(const wchar_t* query) const {
    const XMLNodeList nodes = select(query);
    return nodes.empty() ? std::wstring{} : nodes.front().text();
}

}  // namespace k7
