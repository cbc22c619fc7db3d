#pragma once

#include "utils/xml/XMLNode.h"

namespace k7 {

namespace qebo {
class Logger;
}

// Holds one XML document, to read with XPath 1.0 or to change in place; XmlElement builds new
// ones. Failures are results, never exceptions, and leave out parameters as they were. A query is
// a literal: compare outside text in code. It and its nodes belong to one thread at a time.
class XMLParser {
public:
    explicit XMLParser(qebo::Logger* logger = nullptr) : logger_{logger} {}
    // Loads the text. Test the parser to know whether that succeeded.
    explicit XMLParser(std::wstring_view text) { initWithXMLString(text); }
    XMLParser(XMLParser&&) = default;
    XMLParser& operator=(XMLParser&&) = default;

    explicit operator bool() const { return static_cast<bool>(document_); }

    // A failed load keeps the document held before.
    bool initWithXMLString(std::wstring_view text);
    bool initWithXMLString(std::string_view utf8);
    bool initWithXMLPath(const std::wstring& path);

    // The text of the first match, or the fallback.
    std::wstring valueOf(const wchar_t* query, std::wstring_view fallback = {}) const;
    // Whether that text is exactly "true".
    bool isTrue(const wchar_t* query) const;

    bool nodeExistsXQuery(const wchar_t* query) const;
    bool stringValueForXQuery(const wchar_t* query, std::wstring& out) const;
    bool stringValueForXQuery(const wchar_t* query, std::string& utf8) const;
    // Appends to the list.
    bool stringValueListForXQuery(const wchar_t* query, StringList& out) const;

    // The single-node getters answer an element or null.
    XMLNode getRootNode() const;
    XMLNode getNodeForXQuery(const wchar_t* query) const;
    XMLNode getNodeAtIndexFromNodeList(const XMLNodeList& list, size_t index) const;
    XMLNodeList getNodeListForXQuery(const wchar_t* query) const;
    XMLNodeList getChildNodes(const XMLNode& node) const;
    bool getTextOfNodeAtIndex(const XMLNodeList& list, size_t index, std::wstring& out) const;

    // Each child's name to its text. Empty texts are left out, and the first of a name stays.
    StringMap getMapFromNode(const XMLNode& node) const;
    // The node's own name to its text, unless that is empty.
    StringMap getMapOfNode(const XMLNode& node) const;
    bool getMapOfNode(const XMLNode& node, std::wstring& name) const;
    StringMap getAttrsMapOfNode(const XMLNode& node) const;

    // The node may be of another document. Afterwards the handle is the appended one's.
    bool addChildToNode(XMLNode& newNode, const XMLNode& parent);
    bool addChildToNode(const std::wstring& name, const std::wstring& text, const XMLNode& parent);
    bool addChildToNode(const std::wstring& name, const std::wstring& text, const XMLNode& parent,
                        XMLNode& newNode);
    bool addChildrenFromMap(const XMLNode& parent, const StringMap& children);
    bool addAttribute(const XMLNode& element, const std::wstring& name, const std::wstring& value);
    // Replaces all the content of the first match. It never creates a node.
    bool setValueForXQuery(const wchar_t* query, const std::wstring& value);

    // These answer the empty text on failure.
    std::wstring getXMLString() const;
    std::wstring getXMLStringOfNode(const XMLNode& node) const;
    // Serialises the node's first child.
    std::wstring getNodeXMLString(const XMLNode& node) const;
    bool writeXMLToFile(const std::wstring& path) const;

private:
    bool adopt(std::shared_ptr<pugi::xml_document> document);
    bool isLoadedFor(const wchar_t* operation) const;
    bool canRead(const wchar_t* operation, const XMLNode& node) const;
    bool canUse(const wchar_t* operation, const XMLNode& node) const;
    XMLNodeList select(const wchar_t* operation, const wchar_t* query) const;
    void reportFailure(const wchar_t* operation) const;

    qebo::Logger* logger_ = nullptr;
    XMLNode document_;
};

}  // namespace k7
