#include "utils/xml/WellFormed.h"

#include <pugixml.hpp>

#include <algorithm>

namespace k7 {
namespace {

bool startsWithReference(std::wstring_view text) {
    constexpr std::wstring_view kEntities[] = {L"&amp;", L"&lt;", L"&gt;", L"&quot;", L"&apos;"};
    if (!text.starts_with(L"&#")) {
        return std::ranges::any_of(kEntities,
                                   [&](auto entity) { return text.starts_with(entity); });
    }
    const bool isHexadecimal = text.starts_with(L"&#x");
    const size_t digits = isHexadecimal ? 3 : 2;
    const size_t end =
        text.find_first_not_of(isHexadecimal ? L"0123456789abcdefABCDEF" : L"0123456789", digits);
    return end != text.npos && end > digits && text[end] == L';';
}

// The text that ends the literal section which begins here, or the empty text.
std::wstring_view endOfLiteral(std::wstring_view text) {
    if (text.starts_with(L"<![CDATA[")) return L"]]>";
    if (text.starts_with(L"<!--")) return L"-->";
    if (text.starts_with(L"<?")) return L"?>";
    return {};
}

struct DepthCheck : pugi::xml_tree_walker {
    bool for_each(pugi::xml_node& /*node*/) override { return depth() <= kDeepestNesting; }
};

}  // namespace

bool hasOnlyKnownReferences(std::wstring_view text) {
    if (text.find(L'&') == text.npos) return true;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == L'&' && !startsWithReference(text.substr(at))) return false;
        if (text[at] != L'<') continue;
        if (const auto end = endOfLiteral(text.substr(at)); !end.empty()) {
            at = text.find(end, at);
            if (at == text.npos) return false;
        }
    }
    return true;
}

bool hasSoundStructure(pugi::xml_document& document) {
    int roots = 0;
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() == pugi::node_element) {
            ++roots;
        } else if (node.type() != pugi::node_comment) {
            return false;
        }
    }
    DepthCheck check;
    return roots == 1 && document.traverse(check);
}

}  // namespace k7
