// The parts of the identity that need no host.
#include <gmock/gmock.h>

#include "identity/AvatarManager.h"
#include "identity/IdentityErrors.h"
#include "identity/UserProfileData.h"
#include "identity/signin/AccessTokenValidity.h"
#include "testbed/host/TestClock.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testing;

// Chosen for the edge cases: a key in capitals, an ID with two @ signs, a name full of XML's
// special characters, and a lifetime that is not a whole number of seconds.
constexpr auto kProfileJson =
    LR"({"USERID":"a@b@OrvexID","name":"A <&> B","access_token":"access","refresh_token":"refresh",)"
    LR"("expires_in":90999,"serviceAccounts":[{"serviceCode":"files","serviceLevel":2}]})";

// Wraps the fields in the two outer tags in which a profile record arrives.
std::wstring userData(std::initializer_list<XmlElement> fields) {
    return xmlOf(L"profileData", {{L"UserData", fields}});
}

TEST(UserProfileData, WritesWhatTheJsonGaveButNeverTheRefreshToken) {
    UserProfileData profile;
    ASSERT_TRUE(profile.setProfileDataJson(kProfileJson));
    // Given twice on purpose: the service accounts must be replaced, not added to, so one account
    // is expected below.
    ASSERT_TRUE(profile.setProfileDataJson(kProfileJson));

    const std::wstring text = profile.getProfileData({{L"Extra", L"1"}}).value();
    const XMLParser xml{text};
    EXPECT_EQ(xml.valueOf(L"/profileData/Name"), L"A <&> B");
    // The ID is cut at its last @, so a@b@OrvexID keeps a@b.
    EXPECT_EQ(xml.valueOf(L"/profileData/UserGuid"), L"a@b");
    EXPECT_THAT(xml.getNodeListForXQuery(L"//serviceAccount[serviceLevel='2']"), SizeIs(1));
    // Extra fields come after all of the profile's own.
    EXPECT_EQ(xml.valueOf(L"/profileData/*[last()]"), L"1");
    // Looks for the bare word, which would catch the refresh token by its tag as well as by its
    // value.
    EXPECT_THAT(text, AllOf(Not(HasSubstr(L"refresh")), Not(HasSubstr(L"OrgIDs"))));
    // The lifetime arrives in milliseconds and is cut to whole seconds: 90999 gives 90.
    EXPECT_EQ(profile.copy().tokenLifetime, 90s);
}

TEST(UserProfileData, KeepsItselfWhenAnAnswerHoldsNoToken) {
    UserProfileData profile;
    profile.setProfileDataJson(kProfileJson);
    const auto before = profile.getProfileData();
    // Nothing at all, a list, an object without a token, and a token that is an object instead of
    // text. The last also brings a user ID, which must not be taken over on its own.
    for (const auto json : {L"", L"[]", L"{}", LR"({"userId":"x","access_token":{}})"}) {
        EXPECT_FALSE(profile.setProfileDataJson(json)) << json;
    }
    EXPECT_FALSE(profile.setProfileData(L"<profileData"));
    // Compares the complete written profile, so a single field changed by a refused answer would
    // show.
    EXPECT_EQ(profile.getProfileData(), before);
    EXPECT_EQ(profile.copy().profileJson, kProfileJson);
}

TEST(UserProfileData, TakesTokensOnlyFromACompletedSignInAndPrefersItsJson) {
    UserProfileData profile;
    const std::wstring record =
        userData({{L"Name", L"Xml"}, {L"AccessToken", L"t"}, {L"Expires_In", L"0x3E8"}});
    // The record holds a token, but this way of setting it leaves the token out. Without one there
    // is no profile text to hand out.
    ASSERT_TRUE(profile.setDefaultProfileData(record));
    EXPECT_FALSE(profile.getProfileData());

    ASSERT_TRUE(profile.setProfileData(record));
    // The tag for the lifetime is there but empty, and the token is missing. Neither wipes what
    // the record before gave.
    ASSERT_TRUE(profile.setProfileData(userData({{L"Expires_In", L""}})));
    EXPECT_EQ(profile.accessToken(), L"t");
    // 0x3E8 is read as hexadecimal, 1000 milliseconds.
    EXPECT_EQ(profile.copy().tokenLifetime, 1s);

    // The tag and the embedded JSON disagree on the name, and the JSON wins.
    ASSERT_TRUE(
        profile.setProfileData(userData({{L"Name", L"Xml"}, {L"IVXProfile", kProfileJson}})));
    EXPECT_EQ(profile.copy().name, L"A <&> B");
}

TEST(IdentityErrors, ACodeDecidesTheErrorState) {
    using enum SignInErrorState;
    // A status may follow other characters, as in HTTP_401 and x503, but not run on into more
    // digits: 5031 is not 503. Being in the five hundreds is not enough either, as 599 can be
    // retried and 505 cannot.
    const std::pair<SignInErrorState, StringList> cases[] = {
        {IVX_PROXY_ERROR_STATE, {L"ProxyAuthFailed", L"IVX_ERROR_AUTH_PROXY_REQUIRED"}},
        {IVX_NETWORK_ERROR_STATE, {L"21", L"23", L"ERR_INSECURE_RESPONSE"}},
        {IVX_HTTP_RETRYABLE_ERROR_STATE, {L"429", L"HTTP_401", L"x503", L"599"}},
        {IVX_GENERIC_ERROR_STATE, {L"", L"400", L"505", L"600", L"5031", L"proxyauthreq"}},
    };
    for (const auto& [state, codes] : cases) {
        for (const std::wstring& code : codes) EXPECT_EQ(errorStateOf(code), state) << code;
    }
    EXPECT_STREQ(errorKindOf(L"80"), L"IvxErrorAccessDenied");
    // Here the code has to match as a whole, unlike the statuses above, so the leading x makes it
    // a general error.
    EXPECT_STREQ(errorKindOf(L"x80"), L"IvxErrorGeneral");
}

TEST(IdentityErrors, RetryAfterIsAWholeNumberOfMillisecondsOrNoWait) {
    // A text is read up to where its number ends, so "2500.5" gives 2500, while a JSON number with
    // a fraction gives no wait at all. Negative, huge and non-numeric values give 0 too. The key's
    // case does not matter. Only data that is not JSON gives no value, which a caller can tell
    // from a wait of 0.
    const std::pair<const wchar_t*, std::optional<Milliseconds>> cases[] = {
        {LR"({"Retry-After":2500})", 2500ms},
        {LR"({"Retry-After":"0x10"})", 16ms},
        {LR"({"Retry-After":"2500.5"})", 2500ms},
        {LR"({"Retry-After":2500.0})", 2500ms},
        {LR"({"Retry-After":2500.5})", 0ms},
        {LR"({"Retry-After":0.9})", 0ms},
        {LR"({"Retry-After":1e300})", 0ms},
        {LR"({"Retry-After":true})", 0ms},
        {LR"({"Retry-After":-1})", 0ms},
        {LR"({"retry-after":7})", 7ms},
        {LR"({})", 0ms},
        {L"not JSON", std::nullopt},
    };
    for (const auto& [data, wait] : cases) EXPECT_EQ(retryAfterIn(data), wait) << data;
}

TEST(AccessTokenValidity, EndsEarlyByTheClockOrByTheCountOfRefreshes) {
    testbed::TestClock clock;
    AccessTokenValidity validity;
    // Before any token has been computed the validity counts as expired.
    EXPECT_TRUE(validity.isExpired());

    validity.computeTokenValidity(86400s);
    // The test does not advance its clock here, so only the count can end the validity: 2822 ticks
    // are still good and the next one is not.
    for (int tick = 0; tick < 2822; ++tick) validity.countRefreshTick();
    EXPECT_FALSE(validity.isExpired());
    validity.countRefreshTick();
    EXPECT_TRUE(validity.isExpired());

    // A new request and a new lifetime start the count afresh; otherwise the spent ticks would
    // still make the token expired below.
    validity.onRequested();
    validity.computeTokenValidity(86400s);
    clock.advance(84600s);
    EXPECT_FALSE(validity.isExpired());
    // 84600 + 68 is 84668 seconds, so the token ends at least 1732 seconds before its 86400 are
    // over.
    clock.advance(68s);
    EXPECT_TRUE(validity.isExpired());
}

TEST(Avatar, PicksTheSmallestPicturesThatAreLargeEnough) {
    // From 50, 100, 115, 138 and 1000 the normal picture is 100 and the doubled one 138, passing
    // over 115. With only 50 and 100, the 100 serves both. With 50 and 60, the normal one is 60
    // and the doubled one stays empty.
    const struct {
        const wchar_t *images, *normal, *doubled;
    } cases[] = {
        {LR"("50":"a","100":"b","115":"c","138":"d","1000":"e")", L"b", L"d"},
        {LR"("50":"a","60":"b")", L"b", L""},
        {LR"("50":"a","100":"b")", L"b", L"b"},
        {LR"("200":"a","300":"b")", L"a", L"a"},
        {L"", L"", L""},
    };
    for (const auto& [images, normal, doubled] : cases) {
        // The row holds only the members, so the empty row becomes an empty images object, not an
        // empty answer.
        const std::wstring answer = LR"({"user":{"images":{)" + std::wstring{images} + L"}}}";
        const auto urls = Avatar::parseImagefromMarblethProfile(answer).getProfilePicUrls();
        EXPECT_EQ(urls.normalDensity, normal) << images;
        EXPECT_EQ(urls.doubleDensity, doubled) << images;
    }
}

// Every array is walked element by element from the top again, wherever it stands; objects only
// where the user and the user's pictures are.
TEST(Avatar, ReadsTheNameAndPicturesWhereverAnArrayHoldsThem) {
    using Urls = std::map<int32_t, std::wstring>;
    // Where several users are found, a later name replaces an earlier one, but a size keeps its
    // first URL. The list of A and C therefore gives the name C, with 64 from A and 128 added from
    // C.
    const struct {
        const wchar_t* answer;
        const wchar_t* name;
        // Keyed by the member's name read as a number, so "064" and "64" are the same size and a
        // name that is no number becomes 0. That holds for "x.user.images.128" too: the whole name
        // is read, not its last part.
        Urls urls;
    } cases[] = {
        {LR"({"user":[{"user":{"first_name":"B"}}]})", L"B", {}},
        {LR"({"user":{"images":[{"user":{"images":{"64":"v"}}}]}})", L"", {{64, L"v"}}},
        {LR"([{"user":{"first_name":"A","images":{"64":"a"}}},)"
         LR"({"user":{"first_name":"C","images":{"64":"c","128":"d"}}}])",
         L"C",
         {{64, L"a"}, {128, L"d"}}},
        // In the JSON type's member order, where "064" comes first, and a size keeps its first URL.
        {LR"({"user":{"images":{"64":"late","064":"early","x":"none"}}})",
         L"",
         {{0, L"none"}, {64, L"early"}}},
        {LR"({"User":{"First_Name":"A","IMAGES":{"64":"a"}}})", L"A", {{64, L"a"}}},
        {LR"({"user":{"first_name":null,"images":{"64":null}}})", L"", {{64, L""}}},
        // What is neither text nor null gives nothing, so a later text still counts.
        {LR"([{"user":{"first_name":"A","images":{"64":{"url":"x"},"100":7}}},)"
         LR"({"user":{"first_name":true,"images":{"64":"b"}}}])",
         L"A",
         {{64, L"b"}}},
        // Other members are not entered, so what they hold is not read.
        {LR"({"user":{"user":{"first_name":"X"},"pictures":{"user":{"images":{"64":"p"}}}},)"
         LR"("images":{"64":"q"}})",
         L"",
         {}},
        {LR"({"user":"B"})", L"", {}},
        // A path is its names joined by dots, so a name may spell several steps, and a picture is
        // any member whose path holds the pictures' path.
        {LR"({"user.images":{"64":"a"},"user":{"x.user.images.128":"b"}})",
         L"",
         {{0, L"b"}, {64, L"a"}}},
    };
    for (const auto& [answer, name, urls] : cases) {
        const Avatar avatar = Avatar::parseImagefromMarblethProfile(answer);
        EXPECT_EQ(avatar.userName, name) << answer;
        // Compares the whole map, so a picture picked up from a place that should not be entered
        // fails the test too.
        EXPECT_EQ(avatar.urlsBySize, urls) << answer;
    }
}

}  // namespace
}  // namespace k7
