#include "utils/xml/XmlElement.h"

#include <algorithm>

#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

enum class Place { Content, Attribute };

void appendEscaped(std::wstring& out, std::wstring_view text, Place place) {
    for (const wchar_t c : text) {
        const bool isLayout = c == L'\t' || c == L'\n' || c == L'\r';
        if (c == L'&') {
            out += L"&amp;";
        } else if (c == L'<') {
            out += L"&lt;";
        } else if (c == L'>') {
            out += L"&gt;";
        } else if (place == Place::Attribute && c == L'"') {
            out += L"&quot;";
        } else if (place == Place::Attribute && isLayout) {
            out += L"&#" + std::to_wstring(c) + L';';
        } else if (c >= L' ' ||
                   isLayout) {  // XML has no way to write the other control characters.
            out += c;
        }
    }
}

bool startsName(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':' ||
           c >= 0xC0;
}

bool continuesName(wchar_t c) {
    return startsName(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
}

}  // namespace

XmlElement::XmlElement(std::wstring_view name) : name_{name} {}

XmlElement::XmlElement(std::wstring_view name, const XmlText& text) : name_{name} {
    appendEscaped(content_, text.value, Place::Content);
}

XmlElement::XmlElement(std::wstring_view name, std::initializer_list<XmlElement> children)
    : name_{name} {
    for (const XmlElement& child : children) add(child);
}

// Out of line, because they would otherwise be repeated in every payload.
XmlElement::XmlElement(const XmlElement&) = default;
XmlElement::XmlElement(XmlElement&&) noexcept = default;
XmlElement& XmlElement::operator=(const XmlElement&) = default;
XmlElement& XmlElement::operator=(XmlElement&&) noexcept = default;
XmlElement::~XmlElement() = default;

XmlElement& XmlElement::attribute(std::wstring_view name, const XmlText& value) {
    if (isXmlName(name)) attributes_.append(L" ").append(attributeXml(name, value.value));
    return *this;
}

XmlElement& XmlElement::add(const XmlElement& child) {
    content_ += child.toString();
    return *this;
}

XmlElement& XmlElement::add(std::wstring_view name, const XmlText& text) {
    return add(XmlElement{name, text});
}

XmlElement& XmlElement::addAll(const StringMap& children) {
    for (const auto& [name, text] : children) add(name, text);
    return *this;
}

bool XmlElement::addXml(std::wstring_view document) {
    const XMLParser parser{document};
    if (!parser) return false;
    content_ += parser.getRootNode().xml();
    return true;
}

std::wstring XmlElement::toString() const {
    if (!isXmlName(name_)) return {};
    if (content_.empty()) return L'<' + name_ + attributes_ + L"/>";
    return L'<' + name_ + attributes_ + L'>' + content_ + L"</" + name_ + L'>';
}

std::wstring xmlOf(std::wstring_view name, std::initializer_list<XmlElement> children) {
    return XmlElement{name, children}.toString();
}

bool isXmlName(std::wstring_view name) {
    return !name.empty() && startsName(name.front()) && std::ranges::all_of(name, continuesName);
}

std::wstring attributeXml(std::wstring_view name, std::wstring_view value) {
    std::wstring text{name};
    text += L"=\"";
    appendEscaped(text, value, Place::Attribute);
    return text += L'"';
}

}  // namespace k7
