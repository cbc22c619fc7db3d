#include "utils/LocaleUtils.h"

#include <windows.h>

namespace k7::LocaleUtils {
namespace {

constexpr WORD kAnyCountry = 0xFFFF;

struct Rule {
    WORD language;
    const wchar_t* locale;
    WORD country = kAnyCountry;
};

// The first rule that matches holds.
constexpr Rule kRules[] = {
    {LANG_ARABIC, L"fr_MA", SUBLANG_ARABIC_ALGERIA},
    {LANG_ARABIC, L"fr_MA", SUBLANG_ARABIC_MOROCCO},
    {LANG_ARABIC, L"fr_MA", SUBLANG_ARABIC_TUNISIA},
    {LANG_ARABIC, L"en_AE"},
    {LANG_BULGARIAN, L"bg_BG"},
    {LANG_CHINESE, L"zh_CN", SUBLANG_CHINESE_SIMPLIFIED},
    {LANG_CHINESE, L"zh_CN", SUBLANG_CHINESE_SINGAPORE},
    {LANG_CHINESE, L"zh_TW"},
    {LANG_CZECH, L"cs_CZ"},
    {LANG_DANISH, L"da_DK"},
    {LANG_GERMAN, L"de_DE"},
    {LANG_GREEK, L"el_GR"},
    {LANG_ENGLISH, L"en_GB", SUBLANG_ENGLISH_UK},
    {LANG_SPANISH, L"es_MX", SUBLANG_SPANISH_MEXICAN},
    {LANG_SPANISH, L"es_ES"},
    {LANG_FINNISH, L"fi_FI"},
    {LANG_FRENCH, L"fr_CA", SUBLANG_FRENCH_CANADIAN},
    {LANG_FRENCH, L"fr_FR"},
    {LANG_HEBREW, L"en_IL"},
    {LANG_HUNGARIAN, L"hu_HU"},
    {LANG_ITALIAN, L"it_IT"},
    {LANG_JAPANESE, L"ja_JP"},
    {LANG_KOREAN, L"ko_KR"},
    {LANG_DUTCH, L"nl_NL"},
    {LANG_NORWEGIAN, L"nb_NO"},
    {LANG_POLISH, L"pl_PL"},
    {LANG_PORTUGUESE, L"pt_BR"},
    {LANG_ROMANIAN, L"ro_RO"},
    {LANG_RUSSIAN, L"ru_RU"},
    // Serbian and Bosnian share this id.
    {LANG_CROATIAN, L"hr_HR"},
    {LANG_SLOVAK, L"sk_SK"},
    {LANG_SWEDISH, L"sv_SE"},
    {LANG_TURKISH, L"tr_TR"},
    {LANG_UKRAINIAN, L"uk_UA"},
    {LANG_SLOVENIAN, L"sl_SI"},
    {LANG_ESTONIAN, L"et_EE"},
    {LANG_LATVIAN, L"lv_LV"},
    {LANG_LITHUANIAN, L"lt_LT"},
};

}  // namespace

std::wstring getLangPrefFromRegistry() {
    wchar_t value[MAX_PATH];
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Orvex\\OLCID", L"QZLangPref",
                                        RRF_RT_REG_SZ, nullptr, value, &size);
    return status == ERROR_SUCCESS && size != 0 ? value : L"";
}

std::wstring getUILocale() {
    std::wstring preference = getLangPrefFromRegistry();
    if (!preference.empty()) return preference;
    return localeForLanguages(GetUserDefaultUILanguage(), GetUserDefaultLangID());
}

std::wstring localeForLanguages(uint16_t uiLanguage, uint16_t regionalLanguage) {
    const WORD language = PRIMARYLANGID(uiLanguage);
    const WORD country =
        SUBLANGID(PRIMARYLANGID(regionalLanguage) == language ? regionalLanguage : uiLanguage);
    for (const Rule& rule : kRules) {
        if (rule.language == language && (rule.country == kAnyCountry || rule.country == country)) {
            return rule.locale;
        }
    }
    return L"en_US";
}

}  // namespace k7::LocaleUtils
