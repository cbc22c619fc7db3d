#include <gmock/gmock.h>

#include <filesystem>

#include "testbed/Files.h"
#include "testbed/host/TestClock.h"
#include "tests/support/CapturedLog.h"
#include "utils/StringUtils.h"
#include "utils/log/KweLogger.h"
#include "utils/log/Log.h"
#include "utils/log/LogTargetRegistry.h"
#include "utils/log/Secrets.h"

namespace k7 {
namespace {

using testing::ElementsAre;

TEST(Log, HandsTheHostWhatItsFormatExpects) {
    CapturedLog host;
    SetLastError(42);
    UtilsLog{L"Unit"}.warn(L"%s %s %S %d %lld %.1f 100%%", std::wstring_view{L"wide!", 4},
                           std::string{"\xE2\x82\xAC"}, "narrow", true, 5000000000LL, 0.5F);
    EXPECT_EQ(GetLastError(), 42U);
    const auto line = host.waitForLog(L"wide \u20AC narrow 1 5000000000 0.5 100%");
    EXPECT_EQ(std::tie(line.level, line.module, line.component),
              std::tuple(40, L"QEBOUtils", L"Unit"));
}

TEST(Log, MasksSecretsInEveryFormAndNothingElse) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"<a><AccessToken>x</AccessToken><b>1</b></a>",
         L"<a><AccessToken>***</AccessToken><b>1</b></a>"},
        {L"<proxy-password><![CDATA[</x>]]></proxy-password>",
         L"<proxy-password>***</proxy-password>"},
        {L"&lt;password&gt;x&amp;amp;y&lt;/password&gt;", L"&lt;password&gt;***&lt;/password&gt;"},
        {L"<token>cut off", L"<token>***"},
        {LR"({"access_token" : "x\"y","token_type":"a"})",
         LR"({"access_token" : "***","token_type":"a"})"},
        {LR"({\"client_secret\":\"x\"})", LR"({\"client_secret\":\"***\"})"},
        {L"/p?bearer_token=x&locale=en", L"/p?bearer_token=***&locale=en"},
        {L"--proxyPassword=\"x y\" --b", L"--proxyPassword=\"***\" --b"},
        {L"x-device-token: x\r\nAccept: y", L"x-device-token:***\r\nAccept: y"},
        {L"sent Bearer x.y", L"sent Bearer ***"},
        {L"eyJh.eyJi.c", L"***"},
        {L"<token/><tokenFound>true</tokenFound>", L"<token/><tokenFound>true</tokenFound>"}};
    CapturedLog host;
    for (const auto& [text, masked] : cases) {
        Log{L"Test"}.info(L"%s", text);
        EXPECT_EQ(host.logLines().back().text, masked);
    }
}

class LogFile : public testing::Test {
protected:
    ~LogFile() override { LogTargetRegistry::instance().removeTarget(&target); }

    void start() {
        ASSERT_TRUE(target.setLogFile(L"test.log", folder));
        ASSERT_TRUE(LogTargetRegistry::instance().addTarget(&target));
    }

    // Each line without its time stamp and thread id.
    static StringList linesOf(const std::wstring& file) {
        const std::string bytes = testbed::readBytes(file);
        EXPECT_TRUE(bytes.starts_with("\xFF\xFE"));
        const std::wstring text{reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2};
        StringList lines;
        for (const std::wstring& line : StringUtils::split(text, L"\r\n")) {
            StringList fields = StringUtils::split(line, L" | ");
            if (fields.size() != 10) continue;
            fields.erase(fields.begin() + 8);
            fields.erase(fields.begin());
            lines.push_back(StringUtils::join(fields, L"|"));
        }
        return lines;
    }

    int fileCount() const { return std::distance(std::filesystem::directory_iterator{folder}, {}); }

    const std::wstring folder = testbed::newFolder();
    const std::wstring path = folder + L"\\test.log";
    qebo::LogTargetDefault target{"Test"};
    qebo::Logger logger{"Test", {.context2 = L"two"}};
};

TEST_F(LogFile, WritesTheLinesOfItsLevelWithoutSecrets) {
    start();
    logger.debug(L"dropped");
    logger.error(L"tag", L"code %d", 7);
    UtilsLog{L"Unit"}.to(&logger).info(L"%s", L"?access_token=x");
    logger.info(L"got %s", "eyJh.eyJi.c");
    logger.info(L"%s", std::wstring(5000, L'x'));
    EXPECT_THAT(linesOf(path),
                ElementsAre(L"[ERROR]||two|||tag||code 7", L"[INFO]||two||||Unit|?access_token=***",
                            L"[WARN]||two|||||Found access/device token. Log skipped.",
                            L"[INFO]||two|||||" + std::wstring(4095, L'x')));
}

TEST_F(LogFile, ASwitchFileOnlyLowersTheLevel) {
    start();
    const std::tuple<const wchar_t*, LogLevel, LogLevel> cases[] = {
        {L"test.trace", LogLevel::Info, LogLevel::Trace},
        {L"kwe.debug", LogLevel::Info, LogLevel::Debug},
        {L"kwe.debug", LogLevel::Trace, LogLevel::Trace},
        {L"other.trace", LogLevel::Info, LogLevel::Info}};
    for (const auto& [name, asked, expected] : cases) {
        testbed::writeBytes(testbed::temporaryFolder() + name, "");
        target.setLogLevel(asked);
        EXPECT_EQ(target.level(), expected) << name;
        testbed::removeAll(testbed::temporaryFolder() + name);
    }
}

TEST_F(LogFile, MovesAForeignFileAsideAndRefusesAFolderInTheName) {
    testbed::writeBytes(path, "plain text");
    start();
    EXPECT_EQ(testbed::readBytes(path), "\xFF\xFE");
    EXPECT_EQ(fileCount(), 2);

    qebo::LogTargetDefault other{"Other"};
    EXPECT_FALSE(other.setLogFile(L"..\\other.log", folder));
    EXPECT_FALSE(other.setLogFile(L"other.log", folder + L"\\missing"));
    EXPECT_FALSE(LogTargetRegistry::instance().addTarget(&other));
}

TEST_F(LogFile, RollsOverAtTheHourlyCheckAndKeepsItsMark) {
    testbed::TestClock clock;
    testbed::writeBytes(path, "\xFF\xFE" + std::string(10 * 1024 * 1024 - 4, ' '));
    start();
    clock.advance(1h);
    logger.info(L"before");
    EXPECT_EQ(fileCount(), 1);
    logger.info(L"after");
    EXPECT_EQ(fileCount(), 2);
    EXPECT_THAT(linesOf(path), ElementsAre(L"[INFO]||two|||||after"));
}

TEST_F(LogFile, TheStoreLogsOnceItsLevelsAreSet) {
    const KweLog log{L"Unit"};
    log.logError(L"too early");
    getKweLogger().initLevelFlags();
    log.logDebug(L"too low");
    log.logWarn(L"row %d", 3);
    EXPECT_THAT(linesOf(testbed::temporaryFolder() + L"Kolbra.log"),
                ElementsAre(L"[INFO]||KWE|ZPS|ZPS|||Build Version - 10.0.0.99",
                            L"[INFO]||KWE|ZPS|ZPS|||Logging Level verbosity Set  to 4",
                            L"[WARN]||KWE|ZPS|Unit|||row 3"));
}

}  // namespace
}  // namespace k7
