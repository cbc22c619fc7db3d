// What the native UI is asked to do with the window and its views.
#include "core/context/ApplicationContext.h"
#include "panels/PanelBL.h"
#include "panels/PanelsBLManager.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"PanelsBLManager"};

constexpr bool kAnyThread = false;
constexpr bool kMainThread = true;

}  // namespace

std::wstring withUIAppletIds(std::wstring text) {
    StringUtils::replaceAll(text, L"BL", L"UI");
    return text;
}

std::wstring PanelsBLManager::askNativeUI(const wchar_t* operation, const wchar_t* name,
                                          const std::wstring& payload, bool mainThread) {
    log.trace(L"%s...", operation);
    std::wstring reply = context_.sendSyncMessageToUINative(name, payload, mainThread);
    log.trace(L"%s response %ls", operation, reply);
    return reply;
}

void PanelsBLManager::createKVDView(const std::wstring& url, const std::wstring& userGuid) {
    const std::wstring view = xmlOf(L"KvdViewXml", {{L"kvdUrl", url}, {L"userGuid", userGuid}});
    log.trace(L"createKVDView response %ls",
              context_.sendSyncMessageToUINative(L"CreateKVDView", view));
}

void PanelsBLManager::updateKVDView(const std::wstring& errorType) {
    const std::wstring view = xmlOf(L"KvdViewXml", {{L"errorType", errorType}});
    log.trace(L"updateKVDView response %ls",
              context_.sendSyncMessageToUINative(L"UpdateKVDView", view));
}

void PanelsBLManager::showKVDView() {
    askNativeUI(L"showKVDView", L"ShowKVDView", {}, kAnyThread);
}

void PanelsBLManager::hideKVDView() {
    askNativeUI(L"hideKVDView", L"HideKVDView", {}, kAnyThread);
}

void PanelsBLManager::createIvxView(const std::wstring& url) {
    askNativeUI(L"createIvxView", L"CreateIvxView", xmlOf(L"IvxViewXml", {{L"IvxUrl", url}}),
                kMainThread);
}

void PanelsBLManager::showIvxView() {
    askNativeUI(L"showIvxView", L"ShowIvxView", {}, kMainThread);
}

void PanelsBLManager::hideIvxView() {
    askNativeUI(L"hideIvxView", L"HideIvxView", {}, kMainThread);
}

void PanelsBLManager::createType3IvxView(const std::wstring& parentViewPtr,
                                         const std::wstring& url) {
    askNativeUI(L"createType3IvxView", L"CreateType3IvxView",
                xmlOf(L"IvxViewXml", {{L"ParentViewPtr", parentViewPtr}, {L"IvxUrl", url}}),
                kMainThread);
}

void PanelsBLManager::showType3IvxView() {
    askNativeUI(L"showType3IvxView", L"ShowType3IvxView", {}, kMainThread);
}

void PanelsBLManager::hideType3IvxView() {
    askNativeUI(L"hideType3IvxView", L"HideType3IvxView", {}, kMainThread);
}

std::wstring PanelsBLManager::getNetworkPreferences() {
    return askNativeUI(L"getNetworkPreferences", L"GetNetworkPreferences", {}, kAnyThread);
}

std::wstring PanelsBLManager::onNetworkPreferencesResponse(const std::wstring& data) {
    log.trace(L"onNetworkPreferencesResponse...");
    return context_.sendSyncMessageToUINative(L"onNetworkPreferencesResponse", data);
}

void PanelsBLManager::switchTab(std::wstring tabXml) {
    log.trace(L"switchTab...");
    context_.sendAsyncMessageToUINative(L"ShowTab", withUIAppletIds(std::move(tabXml)));
}

void PanelsBLManager::switchTabSilently(std::wstring tabXml) {
    log.trace(L"switchTabSilently...");
    context_.sendAsyncMessageToUINative(L"ShowTabSilently", withUIAppletIds(std::move(tabXml)));
}

void PanelsBLManager::openHelpLink() {
    context_.sendSyncMessageToUINative(L"OpenHelpLink");
}

void PanelsBLManager::openAsWindow() {
    context_.sendAsyncMessageToUINative(L"OpenAsWindow", {}, kMainThread);
}

void PanelsBLManager::showContainerWindow() {
    context_.sendSyncMessageToUINative(L"ShowContainerWindow", {}, kMainThread);
}

std::wstring PanelsBLManager::createGeneralPrefsMetaData() {
    log.trace(L"CreateGeneralPrefsMetaData");
    std::wstring reply = context_.sendSyncMessageToUINative(L"CreateGeneralPrefsMetaData");
    log.trace(L"CreateGeneralPrefsMetaData response %ls", reply);
    return reply;
}

void PanelsBLManager::createPrefsWindow(const std::wstring& panelPreferencesXml) {
    log.trace(L"createPrefsWindow...");
    XmlElement config{L"config"};
    config.addXml(createGeneralPrefsMetaData());
    config.addXml(panelPreferencesXml);
    context_.sendSyncMessageToUINative(L"CreatePreferenceWindow", config.toString());
    context_.sendSyncMessageToUINative(L"CreateGeneralPrefsView");
    for (const auto& panel : allPanels()) {
        if (panel->hasPreferences()) panel->createPrefsView();
    }
}

}  // namespace k7
