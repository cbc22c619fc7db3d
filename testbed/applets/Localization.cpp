#include "testbed/applets/Localization.h"

#include "utils/xml/XmlElement.h"

namespace k7::testbed {

Localization::Localization(TestHost& host) {
    host.on(applet::kLocalization, L"GetLocaleForApplet",
            [this](const Message&) { return locale.copy(); });
    host.on(applet::kLocalization, L"LocalizeData", [this](const Message& request) {
        const std::wstring reference = request.value(L"/localize/localizeData/data");
        std::wstring text = valueIn(texts.copy(), reference);
        if (text.empty()) text = translationOf(reference);
        return text.empty() ? L"<undefined/>" : xmlOf(L"localizedData", {{L"data", text}});
    });
}

std::wstring Localization::translationOf(const std::wstring& reference) {
    if (!reference.starts_with(L"$$$/")) return {};
    const std::wstring path = reference.substr(0, reference.find(L'='));
    return L"[" + path.substr(path.rfind(L'/') + 1) + L"]";
}

}  // namespace k7::testbed
