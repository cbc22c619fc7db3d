#include <gtest/gtest.h>

#include "panels/OPXClient.h"

namespace k7 {
namespace {

TEST(OPXClient, AnAnswerExpiresAtItsOwnLocalTime) {
    constexpr auto kMidnight = 1531267200s;  // 2018-07-11 in UTC
    const std::pair<const wchar_t*, std::chrono::seconds> cases[] = {
        {L"2018-07-11T10:00:00.000-07:00", 17h},
        {L"2018-07-11T10:00:00.000-03:30", 13h + 30min},
        {L"2018-07-11T10:00:00.000+05:30", 4h + 30min},
        {L"2018-07-11T10:20:30.999Z", 10h + 20min + 30s},
        {L"2048-07-11T00:00:00.000+00:00", std::chrono::days{10958}},
    };
    for (const auto& [text, afterMidnight] : cases) {
        const int64_t expiry = (kMidnight + afterMidnight).count();
        EXPECT_FALSE(OPXClient::hasExpired(text, expiry)) << text;
        EXPECT_TRUE(OPXClient::hasExpired(text, expiry + 1)) << text;
    }
    for (const wchar_t* unreadable : {L"", L"never", L"2999-13-01T00:00:00.000+00:00"}) {
        EXPECT_TRUE(OPXClient::hasExpired(unreadable, kMidnight.count())) << unreadable;
    }
}

}  // namespace
}  // namespace k7
