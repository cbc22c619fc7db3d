#include "testbed/net/Peers.h"

#include <windows.h>

namespace k7::testbed {
namespace {

constexpr const wchar_t* kKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* kValue = L"DefaultConnectionSettings";

void append(std::string& record, uint32_t number) {
    record.append(reinterpret_cast<const char*>(&number), sizeof number);
}

}  // namespace

BrowserProxy::BrowserProxy(const Settings& settings) {
    constexpr uint32_t kRecordVersion = 0x46;
    enum : uint32_t { Direct = 1, Manual = 2, Script = 4, AutoDetect = 8 };

    uint32_t kinds = Direct;
    if (!settings.manualList.empty()) kinds |= Manual;
    if (!settings.scriptUrl.empty()) kinds |= Script;
    if (settings.autoDetect) kinds |= AutoDetect;

    std::string record;
    for (const uint32_t number : {kRecordVersion, 0U, kinds}) append(record, number);
    for (const std::wstring& text :
         {settings.manualList, settings.bypassList, settings.scriptUrl}) {
        append(record, text.size());
        record.append(text.begin(), text.end());
    }
    record.append(32, '\0');
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_BINARY, record.data(), record.size());
}

BrowserProxy::~BrowserProxy() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
}

}  // namespace k7::testbed
