#include <gmock/gmock.h>

#include <cmath>
#include <cstdint>

#include "utils/json/JsonUtils.h"
#include "utils/json/Xml2Json.h"

namespace k7 {
namespace {

Json::Value json(std::string_view text) {
    return parseJson(text).value();
}

TEST(Json, MatchesAndOrdersNamesWithoutCase) {
    Json::Value user = json(R"({"UserId":"a","userid":"b"})");
    EXPECT_EQ(user["userID"], "b");
    EXPECT_THAT(user.getMemberNames(), testing::ElementsAre("UserId"));
    EXPECT_EQ(writeJson(json(R"({"b":1,"Ab":2,"A":3,"_x":4})")),
              "{\"_x\":4,\"A\":3,\"Ab\":2,\"b\":1}\n");
    EXPECT_EQ(json(R"({"Key":1})"), json(R"({"key":1})"));
    EXPECT_EQ(json("{\"\xC3\x84\":1,\"\xC3\xA4\":2}").size(), 2U) << "only A to Z have a case";
}

// What these exceptions say reaches the log of whoever catches them.
TEST(Json, ThrowsTheTextsOfTheValueModel) {
    const Json::Value array = json("[1,2]");
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { array.find("a", "a" + 1); },
         "in Json::Value::find(key, end, found): requires objectValue or nullValue"},
        {[&] { array.get("a", 1); },
         "in Json::Value::find(key, end, found): requires objectValue or nullValue"},
        {[&] { json("\"a\"")["a"]; },
         "in Json::Value::resolveReference(key, end): requires objectValue"},
        {[] { Json::Value{3000000000.0}.asInt(); }, "double out of Int range"},
        {[&] { array.asString(); }, "Type is not convertible to string"},
        {[] { Json::Value{Json::objectValue}.append(1); },
         "in Json::Value::operator[](ArrayIndex): requires arrayValue"},
        {[] { Json::Value{std::nextafter(-0x1p63, -0x1p64)}.asInt64(); },
         "double out of Int64 range"},
        {[] { Json::Value{-1.0}.asUInt64(); }, "double out of UInt64 range"},
        // The largest 64-bit integers round up to these as doubles, and neither type holds them.
        {[] { Json::Value{0x1p63}.asInt64(); }, "double out of Int64 range"},
        {[] { Json::Value{0x1p64}.asUInt64(); }, "double out of UInt64 range"},
    };
    for (const auto& [call, text] : cases) {
        try {
            call();
            ADD_FAILURE() << "no exception for " << text;
        } catch (const Json::LogicError& error) {
            EXPECT_STREQ(error.what(), text);
        }
    }
    EXPECT_EQ(Json::Value{3.9}.asInt(), 3);
    EXPECT_EQ(Json::Value{std::nextafter(0x1p63, 0.0)}.asInt64(), INT64_C(9223372036854774784));
    EXPECT_EQ(Json::Value{-0x1p63}.asInt64(), INT64_MIN);
    EXPECT_EQ(Json::Value{std::nextafter(0x1p64, 0.0)}.asUInt64(), UINT64_C(18446744073709549568));
}

TEST(Json, RefusesWhatIsNotJsonWithoutThrowing) {
    const std::string refused[] = {
        "", "<html/>", "{\"a\":", "[1,", "\"\\u12", std::string(100'000, '[')};
    for (const std::string& text : refused) EXPECT_FALSE(parseJson(text)) << text.substr(0, 9);
    EXPECT_TRUE(parseJson(std::string(900, '[') + std::string(900, ']')));
    EXPECT_EQ(jsonText(*parseJson(L"{\"name\":\"Zo\u00EB\"}"), "name"), L"Zo\u00EB");
}

TEST(Json, ReadsValuesOfAnyShapeWithoutThrowing) {
    const Json::Value value =
        json(R"({"a":{"B":[7,"x"]},"c.d":true,"real":3.9,"huge":1e30,"big":18446744073709551615})");
    EXPECT_EQ(writeJson(findJsonPath(value, "A..b")), "[7,\"x\"]\n");
    EXPECT_EQ(jsonText(jsonMember(value, "C.D")), L"true");
    EXPECT_EQ(jsonInteger(value, "real"), 3);
    for (const char* path : {"huge", "big", "a", "a.b", "a.b.c", "missing"}) {
        EXPECT_FALSE(jsonInteger(value, path)) << path;
    }
    EXPECT_EQ(jsonText(value, "a"), L"");
    EXPECT_TRUE(jsonArray(value, "a").empty());
    EXPECT_TRUE(jsonArray(value, "a.b.c").isNull());
}

TEST(Json, TurnsValuesIntoWideTexts) {
    const Json::Value value =
        json(R"({"r":0.1,"n":-3,"z":null,"t":true,"o":{"a":1,"b":"","c":["",2,[3]]}})");
    StringMap flat{{L"n", L"old"}};
    EXPECT_TRUE(flattenJsonObject(value, flat));
    EXPECT_EQ(flat, (StringMap{{L"r", L"0.100"}, {L"n", L"-3"}, {L"z", L""}, {L"t", L"true"}}));
    EXPECT_FALSE(flattenJsonObject(value, flat, "o.c"));

    std::wstring text = L"kept";
    EXPECT_FALSE(jsonValueToWString(text, value, "o"));
    EXPECT_FALSE(jsonValueToWString(text, value, "o", true));
    EXPECT_EQ(text, L"kept{|}a=1{|}b{|}c=2{|}3");
    EXPECT_TRUE(jsonValueToWString(text, value, "z"));
    EXPECT_EQ(text, L"");
}

TEST(Xml2Json, ConvertsElementsAttributesAndRepeats) {
    const std::pair<const char*, const char*> cases[] = {
        {"<?xml version='1.0'?><r>\"&amp;\xC3\xA4</r>", "{\"r\":\"\\\"&\xC3\xA4\"}"},
        {"<r><!-- c --></r>", R"({"r":null})"},
        {"<r id='1'>x</r>", R"({"r":{"#text":"x","@id":"1"}})"},
        {"<r id='1'> <a/>x<![CDATA[y]]></r>", R"({"r":{"@id":"1","a":null,"#text":["x","y"]}})"},
        {"<r><i>1</i><i>2</i><I>4</I><i>3</i></r>", R"({"r":{"I":"4","i":["1","2","3"]}})"},
        {"<r><b/><c/><d/><b/></r>", R"({"r":{"d":null,"c":null,"b":[null,null]}})"},
    };
    for (const auto& [xml, expected] : cases) EXPECT_EQ(xml2json(xml), expected);
    EXPECT_FALSE(xml2json("<r><a></r"));
}

}  // namespace
}  // namespace k7
