// The installer-core library. It decides by the "standIn" element that the test bed's package
// service puts into the client's entry.
#include <cstdint>
#include <string_view>

struct SelfUpdateInfo {
    uint8_t isAvailable;
    uint8_t isMandatory;
    uint8_t unused;
};

extern "C" __declspec(dllexport) int32_t
    tavo_selfUpdateCheck(const wchar_t* applicationXml, SelfUpdateInfo* info) {
    const std::wstring_view entry = applicationXml;
    const auto says = [&](const wchar_t* text) { return entry.find(text) != entry.npos; };
    if (!entry.starts_with(L"<application>") || !says(L"<name>Tessaly</name>")) return 0;
    info->isMandatory = says(L"<standIn>mandatory</standIn>");
    info->isAvailable = info->isMandatory || says(L"<standIn>newer</standIn>");
    return 1;
}
