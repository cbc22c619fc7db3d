// The language of the user interface. Stateless.
#pragma once

#include <cstdint>
#include <string>

namespace k7::LocaleUtils {

// Empty when the user has chosen none.
std::wstring getLangPrefFromRegistry();
// That preference, or else the locale for the user's Windows languages, such as "en_US".
std::wstring getUILocale();
// The supported locale for the language ids of the user interface and the regional settings.
std::wstring localeForLanguages(uint16_t uiLanguage, uint16_t regionalLanguage);

}  // namespace k7::LocaleUtils
