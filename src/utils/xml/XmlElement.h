// Builds payloads. Every text is escaped, so outside text never becomes markup:
//   xmlOf(L"data", {{L"user", user}, {L"admin", true}, {L"os", {{L"bits", 64}}}})
#pragma once

#include <concepts>
#include <initializer_list>

#include "utils/Types.h"

namespace k7 {

// The text of an element or attribute: a wide text, "true" or "false", or a decimal number.
struct XmlText {
    template <std::convertible_to<std::wstring_view> Text>
    XmlText(const Text& text) : value{std::wstring_view{text}} {}
    template <std::same_as<bool> Flag>
    XmlText(Flag flag) : value{boolText(flag)} {}
    template <std::integral Number>
    requires(!std::same_as<Number, bool>) XmlText(Number number) : value{std::to_wstring(number)} {}

    std::wstring value;
};

// An element under construction. One whose name is not an XML name is left out.
class XmlElement {
public:
    explicit XmlElement(std::wstring_view name);
    XmlElement(std::wstring_view name, const XmlText& text);
    XmlElement(std::wstring_view name, std::initializer_list<XmlElement> children);
    XmlElement(const XmlElement&);
    XmlElement(XmlElement&&) noexcept;
    XmlElement& operator=(const XmlElement&);
    XmlElement& operator=(XmlElement&&) noexcept;
    ~XmlElement();

    XmlElement& attribute(std::wstring_view name, const XmlText& value);
    XmlElement& add(const XmlElement& child);
    XmlElement& add(std::wstring_view name, const XmlText& text);
    // One child for each entry, in the map's order.
    XmlElement& addAll(const StringMap& children);
    // Appends the root element of a document. False, and nothing added, when the text is not XML.
    bool addXml(std::wstring_view document);

    std::wstring toString() const;

private:
    std::wstring name_;
    std::wstring attributes_;
    std::wstring content_;
};

std::wstring xmlOf(std::wstring_view name, std::initializer_list<XmlElement> children = {});

bool isXmlName(std::wstring_view name);

// name="value", with the value escaped.
std::wstring attributeXml(std::wstring_view name, std::wstring_view value);

}  // namespace k7
