#include <gtest/gtest.h>

#include "utils/json/Xml2Json.h"
#include "utils/xml/WellFormed.h"

namespace k7 {
namespace {

std::string nested(int levels, const std::string& open, const std::string& close) {
    std::string xml;
    for (int level = 0; level < levels; ++level) xml += open;
    for (int level = 0; level < levels; ++level) xml += close;
    return xml;
}

// Each pattern but the first hides a closing tag in something that the parser skips: an attribute
// value, a character section, a comment, an instruction, the document type. Nested too deeply, any
// of them overflows the stack.
TEST(Xml2Json, RefusesNestingDeeperThanTheXmlParserAllows) {
    struct Case {
        std::string prefix;
        std::string open;
        std::string close;
    };
    const Case cases[] = {
        {"", "<a>", "</a>"},
        {"", "<b></b ><a x=\"/>\" y='</a>' >", "</a >"},
        {"", "<a><![CDATA[></a>]]>", "</a>"},
        {"", "<a><!--></a>-->", "</a>"},
        {"", "<a><?p ></a>?>", "</a>"},
        {"<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e \"></a>\"> [<a>] ]>", "<a>", "</a>"},
    };
    constexpr int kAllowed = kDeepestNesting + 1;
    for (const auto& [prefix, open, close] : cases) {
        SCOPED_TRACE(prefix + open);
        EXPECT_TRUE(xml2json(prefix + nested(kAllowed, open, close)));
        EXPECT_FALSE(xml2json(prefix + nested(kAllowed + 1, open, close)));
        EXPECT_FALSE(xml2json(prefix + nested(100'000, open, close)));
    }
}

}  // namespace
}  // namespace k7
