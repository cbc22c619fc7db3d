#include "utils/xml/XMLParser.h"

#include <windows.h>

#include <pugixml.hpp>

#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/WellFormed.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const UtilsLog log{L"XMLParser"};

// As a fragment, so that text beside the root element is kept and can be refused.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_fragment;

XMLNode elementOrNull(const XMLNodeList& list, size_t index) {
    return index < list.size() && list[index].isElement() ? list[index] : XMLNode{};
}

bool appendText(pugi::xml_node element, const std::wstring& text) {
    return text.empty() || element.append_child(pugi::node_pcdata).set_value(text.c_str());
}

}  // namespace

bool XMLParser::initWithXMLString(std::wstring_view text) {
    if (text.empty() || !hasOnlyKnownReferences(text)) return false;
    auto document = std::make_shared<pugi::xml_document>();
    return document->load_buffer(text.data(), text.size() * sizeof(wchar_t), kParseOptions,
                                 pugi::encoding_wchar) &&
           adopt(std::move(document));
}

bool XMLParser::initWithXMLString(std::string_view utf8) {
    std::wstring text;
    return StringUtils::UTF8ToNative(utf8, text, logger_) && initWithXMLString(text);
}

bool XMLParser::initWithXMLPath(const std::wstring& path) {
    // The encoding is told from the bytes, so a UTF-8 file that declares UTF-16 loads too.
    auto document = std::make_shared<pugi::xml_document>();
    if (document->load_file(path.c_str(), kParseOptions) && adopt(std::move(document))) return true;
    log.to(logger_).warn(L"Failed to load xml %s. system error:%d", path, GetLastError());
    return false;
}

std::wstring XMLParser::valueOf(const wchar_t* query, std::wstring_view fallback) const {
    std::wstring value{fallback};
    stringValueForXQuery(query, value);
    return value;
}

bool XMLParser::isTrue(const wchar_t* query) const {
    return valueOf(query) == L"true";
}

bool XMLParser::nodeExistsXQuery(const wchar_t* query) const {
    return document_ && !select(L"nodeExistsXQuery", query).empty();
}

bool XMLParser::stringValueForXQuery(const wchar_t* query, std::wstring& out) const {
    return getTextOfNodeAtIndex(select(L"stringValueForXQuery", query), 0, out);
}

bool XMLParser::stringValueForXQuery(const wchar_t* query, std::string& utf8) const {
    std::wstring text;
    return stringValueForXQuery(query, text) && StringUtils::nativeToUTF8(text, utf8, logger_);
}

bool XMLParser::stringValueListForXQuery(const wchar_t* query, StringList& out) const {
    if (!document_) {
        log.to(logger_).error(L"xmldoc not initialized");
        return false;
    }
    const XMLNodeList nodes = select(L"stringValueListForXQuery", query);
    if (nodes.empty()) log.to(logger_).trace(L"stringValueListForXQuery does not exists");
    for (const XMLNode& node : nodes) out.push_back(node.text());
    return true;
}

XMLNode XMLParser::getRootNode() const {
    if (!isLoadedFor(L"getRootNode")) return {};
    return {document_.document_, document_.document_->document_element()};
}

XMLNode XMLParser::getNodeForXQuery(const wchar_t* query) const {
    return elementOrNull(select(L"getNodeForXQuery", query), 0);
}

XMLNode XMLParser::getNodeAtIndexFromNodeList(const XMLNodeList& list, size_t index) const {
    if (!isLoadedFor(L"getNodeAtIndexFromNodeList")) return {};
    if (list.empty()) log.to(logger_).debug(L"getNodeAtIndexFromNodeList ... NodeList is null.");
    return elementOrNull(list, index);
}

XMLNodeList XMLParser::getNodeListForXQuery(const wchar_t* query) const {
    return select(L"getNodeListForXQuery", query);
}

XMLNodeList XMLParser::getChildNodes(const XMLNode& node) const {
    XMLNodeList children;
    if (!document_) return children;
    for (const pugi::xml_node& child : node.get().children()) {
        children.push_back({node.document_, child});
    }
    return children;
}

bool XMLParser::getTextOfNodeAtIndex(const XMLNodeList& list, size_t index,
                                     std::wstring& out) const {
    if (!document_ || index >= list.size()) return false;
    out = list[index].text();
    return true;
}

StringMap XMLParser::getMapFromNode(const XMLNode& node) const {
    StringMap map;
    if (!canRead(L"getMapFromNode", node)) return map;
    for (const XMLNode& child : getChildNodes(node)) map.merge(getMapOfNode(child));
    return map;
}

StringMap XMLParser::getMapOfNode(const XMLNode& node) const {
    if (!canRead(L"getMapOfNode", node)) return {};
    std::wstring text = node.text();
    if (text.empty()) return {};
    return {{node.name(), std::move(text)}};
}

bool XMLParser::getMapOfNode(const XMLNode& node, std::wstring& name) const {
    if (!canRead(L"getMapOfNode", node)) return false;
    name = node.name();
    return true;
}

StringMap XMLParser::getAttrsMapOfNode(const XMLNode& node) const {
    StringMap map;
    if (!canRead(L"getAttrsMapOfNode", node)) return map;
    for (const pugi::xml_attribute& attribute : node.get().attributes()) {
        map.emplace(attribute.name(), attribute.value());
    }
    return map;
}

bool XMLParser::addChildToNode(XMLNode& newNode, const XMLNode& parent) {
    if (!isLoadedFor(L"addChildToNode")) return false;
    if (!newNode || !parent) {
        log.to(logger_).debug(L"addChildToNode ... newNode or node is null!");
        return false;
    }
    const pugi::xml_node appended = newNode.document_ == parent.document_
                                        ? parent.get().append_move(newNode.get())
                                        : parent.get().append_copy(newNode.get());
    if (!appended) {
        reportFailure(L"addChildToNode");
        return false;
    }
    newNode = {parent.document_, appended};
    return true;
}

bool XMLParser::addChildToNode(const std::wstring& name, const std::wstring& text,
                               const XMLNode& parent) {
    XMLNode newNode;
    return addChildToNode(name, text, parent, newNode);
}

bool XMLParser::addChildToNode(const std::wstring& name, const std::wstring& text,
                               const XMLNode& parent, XMLNode& newNode) {
    if (!canUse(L"addChildToNode", parent)) return false;
    const pugi::xml_node child =
        isXmlName(name) ? parent.get().append_child(name.c_str()) : pugi::xml_node{};
    if (!child || !appendText(child, text)) {
        reportFailure(L"addChildToNode");
        return false;
    }
    newNode = {parent.document_, child};
    return true;
}

bool XMLParser::addChildrenFromMap(const XMLNode& parent, const StringMap& children) {
    bool added = false;
    for (const auto& [name, text] : children) added = addChildToNode(name, text, parent);
    return added;
}

bool XMLParser::addAttribute(const XMLNode& element, const std::wstring& name,
                             const std::wstring& value) {
    if (!document_) {
        log.to(logger_).error(L"xmldoc not initialized");
        return false;
    }
    if (!element.isElement() || !isXmlName(name)) {
        log.to(logger_).error(L"Error Occured. com error:%x system error:%d\n",
                              element ? E_INVALIDARG : E_POINTER, GetLastError());
        return false;
    }
    pugi::xml_attribute attribute = element.get().attribute(name.c_str());
    if (!attribute) attribute = element.get().append_attribute(name.c_str());
    return attribute.set_value(value.c_str());
}

bool XMLParser::setValueForXQuery(const wchar_t* query, const std::wstring& value) {
    if (!document_) {
        log.to(logger_).debug(L" setValueForXQuery... XMLParser not Initialized ...:%d",
                              GetLastError());
        return false;
    }
    const XMLNodeList nodes = select(L"setValueForXQuery", query);
    if (nodes.empty()) {
        log.to(logger_).debug(L" setValueForXQuery... Node does not exists");
        return false;
    }
    const XMLNode& node = nodes.front();
    if (node.attribute_) return pugi::xml_attribute{node.attribute_}.set_value(value.c_str());
    if (!node.isElement()) return node.get().set_value(value.c_str());
    return node.get().remove_children() && appendText(node.get(), value);
}

std::wstring XMLParser::getXMLString() const {
    return isLoadedFor(L"getXMLString") ? document_.xml() : std::wstring{};
}

std::wstring XMLParser::getXMLStringOfNode(const XMLNode& node) const {
    return canUse(L"getXMLStringOfNode", node) ? node.xml() : std::wstring{};
}

std::wstring XMLParser::getNodeXMLString(const XMLNode& node) const {
    if (!canUse(L"getNodeXMLString", node)) return {};
    return XMLNode{node.document_, node.get().first_child()}.xml();
}

bool XMLParser::writeXMLToFile(const std::wstring& path) const {
    constexpr unsigned kFormat =
        pugi::format_raw | pugi::format_no_declaration | pugi::format_skip_control_chars;
    if (document_ &&
        document_.document_->save_file(path.c_str(), L"", kFormat, pugi::encoding_utf8)) {
        return true;
    }
    log.to(logger_).error(L"Caught exception while writing xml data to a file at path :%ls", path);
    return false;
}

bool XMLParser::adopt(std::shared_ptr<pugi::xml_document> document) {
    if (!hasSoundStructure(*document)) return false;
    const pugi::xml_node root = document->root();
    document_ = {std::move(document), root};
    return true;
}

bool XMLParser::isLoadedFor(const wchar_t* operation) const {
    if (!document_) log.to(logger_).debug(L"%s ... XMLParser not Initialized ...", operation);
    return static_cast<bool>(document_);
}

bool XMLParser::canRead(const wchar_t* operation, const XMLNode& node) const {
    if (!isLoadedFor(operation)) return false;
    if (!node) log.to(logger_).debug(L"%s ... Node is null.", operation);
    return static_cast<bool>(node);
}

bool XMLParser::canUse(const wchar_t* operation, const XMLNode& node) const {
    if (!isLoadedFor(operation)) return false;
    if (!node) log.to(logger_).debug(L"%s ... node is null!", operation);
    return static_cast<bool>(node);
}

XMLNodeList XMLParser::select(const wchar_t* operation, const wchar_t* query) const try {
    return isLoadedFor(operation) ? document_.select(query) : XMLNodeList{};
} catch (const std::exception&) {
    reportFailure(operation);
    return {};
}

void XMLParser::reportFailure(const wchar_t* operation) const {
    log.to(logger_).warn(L"Caught exception in ... %s. error:%d", operation, GetLastError());
}

}  // namespace k7
