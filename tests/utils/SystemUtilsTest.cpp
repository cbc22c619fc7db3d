#include <windows.h>

#include <gmock/gmock.h>

#include "tests/support/CapturedLog.h"
#include "utils/LocaleUtils.h"
#include "utils/NativeLibrary.h"
#include "utils/OSUtils.h"
#include "utils/WindowUtils.h"

namespace k7 {
namespace {

TEST(UILocale, FollowsTheLanguageAndTheCountryOfTheSameLanguage) {
    const struct {
        uint16_t ui;
        uint16_t regional;
        const wchar_t* locale;
    } cases[] = {
        {0x0409, 0x0809, L"en_GB"}, {0x0809, 0x0407, L"en_GB"}, {0x0409, 0x0807, L"en_US"},
        {0x1004, 0x1004, L"zh_CN"}, {0x0C04, 0x0C04, L"zh_TW"}, {0x0401, 0x1801, L"fr_MA"},
        {0x0401, 0x0401, L"en_AE"}, {0x040C, 0x0C0C, L"fr_CA"}, {0x0C0A, 0x080A, L"es_MX"},
        {0x081A, 0x081A, L"hr_HR"}, {0x041E, 0x041E, L"en_US"},
    };
    for (const auto& [ui, regional, locale] : cases) {
        EXPECT_EQ(LocaleUtils::localeForLanguages(ui, regional), locale) << std::hex << ui;
    }
}

TEST(UILocale, IsTheStoredPreferenceWhenThereIsOne) {
    EXPECT_EQ(LocaleUtils::getUILocale(), L"en_US");
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Orvex\\OLCID", L"QZLangPref", REG_SZ, L"xx_YY",
                    sizeof L"xx_YY");
    EXPECT_EQ(LocaleUtils::getUILocale(), L"xx_YY");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orvex");
}

TEST(WindowsVersion, IsProbedAndNamed) {
    EXPECT_EQ(OSUtils::getOSVersionString(), L"10.0.0");
    EXPECT_EQ(OSUtils::getOSName(), L"Windows 10");
    EXPECT_EQ(OSUtils::getOSName({6, 3}), L"Windows 8.1");
    EXPECT_EQ(OSUtils::getOSName({6, 4}), L"UNKNOWN");
    EXPECT_GT(std::stoi(OSUtils::getOSVersionInfo()), 9000);
    EXPECT_EQ(OSUtils::isWow64Process(), 32U);
}

TEST(LoadedLibrary, IsTheFirstUntilItIsUnloaded) {
    CapturedLog log;
    NativeLibrary library;
    EXPECT_FALSE(library.load(L"C:\\missing.dll"));
    EXPECT_TRUE(log.logged(L"Unable to load library at path: C:\\missing.dll. Error: 126"));

    ASSERT_TRUE(library.load(L"kernel32.dll"));
    EXPECT_TRUE(library.load(L"C:\\missing.dll"));
    decltype(&GetCurrentProcessId) function = nullptr;
    ASSERT_TRUE(library.resolve("GetCurrentProcessId", function));
    EXPECT_EQ(function(), GetCurrentProcessId());

    library.unload();
    EXPECT_FALSE(library.resolve("GetCurrentProcessId", function));
}

TEST(CentredWindow, HasTheClientSizeAskedForAlsoWhenItsClassIsKnown) {
    const WindowUtils description{
        .height = 200, .width = 300, .className = L"TestWindow", .style = WS_CAPTION | WS_SYSMENU};
    DestroyWindow(description.createCenteredWindow());
    const HWND window = description.createCenteredWindow();
    ASSERT_NE(window, nullptr);

    RECT client{}, outer{}, area{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_EQ(std::pair(client.right, client.bottom), std::pair(300L, 200L));
    EXPECT_NEAR(outer.left, area.right - outer.right, 1);
    EXPECT_NEAR(outer.top, area.bottom - outer.bottom, 1);
    EXPECT_FALSE(IsWindowVisible(window));
    DestroyWindow(window);
}

}  // namespace
}  // namespace k7
