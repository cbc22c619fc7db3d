#include <gmock/gmock.h>

#include "testbed/Files.h"
#include "tests/support/CapturedLog.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

std::wstring repeated(const std::wstring& text, int count) {
    std::wstring all;
    while (count-- > 0) all += text;
    return all;
}

TEST(XMLParser, RefusesWhatIsNotWellFormedAndKeepsItsDocument) {
    XMLParser xml{L"<?xml version='1.0' encoding='UTF-16'?><a><![CDATA[&]]>&#x41;<!-- & --></a>"};
    const std::wstring refused[] = {
        L"",
        L"text",
        L"<a>",
        L"<a/><b/>",
        L"<a/>text",
        L"<a>x & y</a>",
        L"<a></b>",
        L"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///c:/windows/win.ini'>]><a>&e;</a>",
        repeated(L"<a>", 50000) + repeated(L"</a>", 50000)};
    for (const std::wstring& text : refused)
        EXPECT_FALSE(xml.initWithXMLString(text)) << text.substr(0, 40);
    EXPECT_EQ(xml.valueOf(L"/a"), L"&A");
}

TEST(XMLParser, SurvivesHugeTextAndLoneSurrogates) {
    EXPECT_EQ(XMLParser{L"<a>" + repeated(L"<b>x</b>", 300000) + L"</a>"}.valueOf(L"/a").size(),
              300000U);
    EXPECT_EQ(XMLParser{L"<a>\xD800x\xDC00</a>"}.getXMLString(), L"<a>\xD800x\xDC00</a>");
}

TEST(XMLParser, ReadsMixedContentAndAttributes) {
    const XMLParser xml{L"<a k='v'>x<b>y</b>z<c/><b>later</b></a>"};
    const XMLNode root = xml.getRootNode();
    EXPECT_EQ(xml.valueOf(L"/a"), L"xyzlater");
    EXPECT_EQ(xml.getNodeXMLString(root), L"x");
    EXPECT_EQ(xml.getMapFromNode(root), (StringMap{{L"#text", L"x"}, {L"b", L"y"}}));
    EXPECT_EQ(xml.getAttrsMapOfNode(root), (StringMap{{L"k", L"v"}}));
    EXPECT_EQ(xml.valueOf(L"/a/@k"), L"v");
    EXPECT_FALSE(xml.getNodeForXQuery(L"/a/@k"));
    EXPECT_EQ(xml.valueOf(L"//missing", L"default"), L"default");
    EXPECT_EQ(xml.valueOf(L"//c", L"default"), L"");

    StringList texts{L"kept"};
    EXPECT_TRUE(xml.stringValueListForXQuery(L"//b", texts));
    EXPECT_THAT(texts, testing::ElementsAre(L"kept", L"y", L"later"));
}

TEST(XMLParser, AnAttributeReachesNothingOfItsElement) {
    XMLParser xml{L"<a k='v&amp;'><b/></a>"};
    const XMLNode attribute = xml.getNodeListForXQuery(L"/a/@k").at(0);
    EXPECT_EQ(xml.getXMLStringOfNode(attribute), L"k=\"v&amp;\"");
    EXPECT_THAT(xml.getChildNodes(attribute), testing::IsEmpty());
    EXPECT_THAT(xml.getMapFromNode(attribute), testing::IsEmpty());
    EXPECT_THAT(xml.getAttrsMapOfNode(attribute), testing::IsEmpty());
    EXPECT_FALSE(xml.addChildToNode(L"c", L"", attribute));
    XMLNode moved = attribute;
    EXPECT_FALSE(xml.addChildToNode(moved, xml.getNodeForXQuery(L"//b")));
    EXPECT_EQ(xml.getXMLString(), L"<a k=\"v&amp;\"><b/></a>");
    EXPECT_EQ(attribute.select(L"../b").size(), 1U);
}

TEST(XMLParser, ReportsFailuresAsResultsWithALogLine) {
    const CapturedLog log;
    XMLParser xml;
    EXPECT_FALSE(xml.getNodeForXQuery(L"/a"));
    EXPECT_TRUE(log.logged(L"getNodeForXQuery ... XMLParser not Initialized ..."));

    ASSERT_TRUE(xml.initWithXMLString("<a/>"));
    EXPECT_FALSE(xml.nodeExistsXQuery(L"/a["));
    EXPECT_TRUE(log.logged(L"Caught exception in ... nodeExistsXQuery. error:"));
    EXPECT_FALSE(xml.setValueForXQuery(L"/a/b", L"x"));
    EXPECT_FALSE(xml.addChildToNode(L"b><c", L"", xml.getRootNode()));
    EXPECT_EQ(xml.getXMLString(), L"<a/>");
}

TEST(XMLParser, ANodeOfAnotherDocumentStaysUsableAfterItIsAppended) {
    XMLParser xml{L"<a><old><x/></old></a>"};
    XMLNode other = XMLParser{L"<b/>"}.getRootNode();
    ASSERT_TRUE(xml.addChildToNode(other, xml.getRootNode()));
    xml.addChildrenFromMap(other, {{L"d", L"<2>"}, {L"c", L"1"}});
    xml.addAttribute(other, L"k", L"first");
    xml.addAttribute(other, L"k", L"\"");
    xml.setValueForXQuery(L"//old", L"new");
    EXPECT_EQ(xml.getXMLString(),
              L"<a><old>new</old><b k=\"&quot;\"><c>1</c><d>&lt;2&gt;</d></b></a>");
}

TEST(XMLParser, ReadsAndWritesFiles) {
    const std::wstring path = testbed::newFolder() + L"\\\u00E9.xml";
    testbed::writeBytes(
        path, "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-16'?>\r\n<a>\xE2\x82\xAC</a>\r\n");
    XMLParser xml;
    ASSERT_TRUE(xml.initWithXMLPath(path));
    EXPECT_FALSE(xml.initWithXMLPath(path + L".missing"));
    ASSERT_TRUE(xml.writeXMLToFile(path));
    EXPECT_EQ(testbed::readBytes(path), "<a>\xE2\x82\xAC</a>");
}

TEST(XmlElement, NeverLetsTextBecomeMarkup) {
    const std::wstring hostile = L"</a>&\"\n]]>";
    XmlElement element{L"data",
                       {{L"a", hostile + L'\x01'}, {L"os", {{L"bits", 64}, {L"wow", true}}}}};
    element.attribute(L"k", hostile).addAll({{L"x><y", L"left out"}});
    EXPECT_FALSE(element.addXml(L"<open>"));
    EXPECT_TRUE(element.addXml(L"<?xml version='1.0'?><inner/>"));

    const XMLParser xml{element.toString()};
    EXPECT_EQ(xml.valueOf(L"/data/a"), hostile);
    EXPECT_EQ(xml.valueOf(L"/data/@k"), hostile);
    EXPECT_TRUE(element.toString().ends_with(
        L"</a><os><bits>64</bits><wow>true</wow></os><inner/></data>"));
}

}  // namespace
}  // namespace k7
