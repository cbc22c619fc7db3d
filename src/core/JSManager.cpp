/*
 * Runs the hosted web view through messages to other applets and prepares the data exchanged with
 * it. CreateServerView picks a page, records the instance ID and asks the view host for a view
 * under a small window made here; sendMessageToJSContainer addresses the scripts by that ID until
 * deleteServerView clears it. sendInitConfig wraps the panel and configuration documents into one
 * XML text for the scripts. The free functions find the local fallback page and read a panel
 * response into the visible panels and the shared set of hidden IDs.
 */
#include "core/JSManager.h"

#include "core/ServiceConfig.h"
#include "core/clients/Localization.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/WindowUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"JSManager"};

void sendToViewHost(const ExternalGateway& gateway, const std::wstring& name,
                    const std::wstring& payload) {
    gateway.sendSyncMessage({.targetType = targetType::kApplet,
                             .targetID = applet::kViewHost,
                             .targetVersion = applet::kVersion,
                             .targetInstanceID = L"UIXInstance",
                             .message = name,
                             .xmlData = payload,
                             .mainThread = true});
}

// Not the address of DefWindowProcW, which may be that of an import stub inside this library.
WNDPROC systemWindowProcedure() {
    // The window may outlive an unload, so its procedure must lie in user32.dll itself; a stub's
    // address would then point at freed memory.
    const FARPROC procedure = GetProcAddress(GetModuleHandleW(L"user32.dll"), "DefWindowProcW");
    return reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(procedure));
}

// Takes the first default entry that yields an ID. A default child wins over the entry itself:
// entry A with default child B gives B. If the chosen one has no ID, the search goes on with the
// next entry.
std::wstring defaultPanelIn(const XMLParser& response) {
    for (const XMLNode& panel : response.getNodeListForXQuery(L"//xmldata/visiblePanels")) {
        if (panel.valueOf(L"isDefault") != L"true") continue;
        const XMLNodeList children =
            panel.select(L"descendant-or-self::visiblePanels/panels[isDefault='true']");
        std::wstring id = (children.empty() ? panel : children.front()).valueOf(L"id");
        if (!id.empty()) return id;
    }
    return {};
}

}  // namespace

void JSManager::CreateServerView(bool recreate) {
    log.info(L"LoadTimeLogs : CreateServerView");
    // Window handles have only 32 significant bits, in a 64-bit process too, so the cast loses
    // nothing.
    const auto parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parentWindow()));
    std::wstring page = context_.getConfigValue(L"WebAppUrl");
    if (page.empty()) page = getHostHtmlPath().value_or(L"");
    if (page.empty()) {
        log.error(L"Not able to get host HTML Path");
        return;
    }

    const ExternalGateway& gateway = context_.getExternalGateway();
    const std::wstring& instanceID = gateway.appletInstanceID();
    const std::wstring url = page + L"?mode=YDH&instanceID=" + instanceID + L"&locale=" +
                             context_.localeString().get() + L"&ivxEnv=" +
                             context_.launch.environment.copy();
    // First, because the scripts may be asking for an answer before the view host has replied.
    viewInstanceId_.set(instanceID);
    sendToViewHost(gateway, L"CreateView",
                   xmlOf(L"data", {{L"instanceID", instanceID},
                                   {L"parentViewPtr", StringUtils::toHexString(parent)},
                                   {L"initURL", url},
                                   {L"callbackMessageName", L"YDHBrowserCallback"},
                                   {L"recreate", recreate}}));
    // Set once the request is sent, without looking at a reply; the early return for want of a
    // page leaves it as it was.
    created_ = true;
}

void JSManager::deleteServerView() {
    // Taking and clearing the ID is one step, so a second call finds it empty and sends no second
    // DeleteView.
    if (const std::wstring instanceID = viewInstanceId_.exchange({}); !instanceID.empty()) {
        sendToViewHost(context_.getExternalGateway(), L"DeleteView",
                       xmlOf(L"data", {{L"instanceID", instanceID}}));
    }
    created_ = false;
    loaded_ = false;
}

std::wstring JSManager::sendMessageToJSContainer(const std::wstring& name,
                                                 const std::wstring& payload) {
    const ExternalGateway& gateway = context_.getExternalGateway();
    // Without a view the target instance is empty, and the message is sent all the same.
    return gateway.sendMessage({.targetType = targetType::kApplet,
                                .targetID = applet::kScriptContainer,
                                .targetVersion = applet::kVersion,
                                .targetInstanceID = viewInstanceId_.copy(),
                                .sourceID = applet::kLibrary,
                                .sourceVersion = applet::kVersion,
                                .sourceInstanceID = gateway.appletInstanceID(),
                                .message = name,
                                .xmlData = payload});
}

void JSManager::sendInitConfig(const std::wstring& panelsData) {
    sendMessageToJSContainer(L"InitConfig", buildPanelsDataXml(panelsData));
}

std::wstring JSManager::buildPanelsDataXml(const std::wstring& panelsData) {
    XmlElement data{L"data"};
    const auto append = [&](const std::wstring& document) {
        if (!document.empty()) data.addXml(document);
    };
    // Text that does not parse adds no panels, but the documents below still go in. Empty ones are
    // skipped, and the order of the calls is the order under data.
    if (const XMLParser panels{panelsData}) {
        append(panels.getNodeForXQuery(L"//serverPanelsData").xml());
        append(panels.getNodeForXQuery(L"//opxPanelsData").xml());
    }
    append(context_.getHostInitData());
    append(context_.getPanelsInitData());
    append(readServiceConfig().value_or(L""));
    append(context_.getLocalConfigText());
    return data.toString();
}

// It is never destroyed, since the host's view may outlive the library; so it must have no
// procedure of ours. Windows ends it with the thread that made it, and then a new one is made.
HWND JSManager::parentWindow() {
    // Held through the check and the creation, so two threads cannot each make a window. A null
    // handle fails IsWindow just as a destroyed one does.
    const auto window = window_.lock();
    if (!IsWindow(*window)) {
        *window = WindowUtils{.height = 10,
                              .width = 10,
                              .className = L"OrvexDesktopServiceWindowClass",
                              .windowProcedure = systemWindowProcedure(),
                              .style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX}
                      .createCenteredWindow();
    }
    return *window;
}

std::optional<std::wstring> getHostHtmlPath() {
    using namespace FileUtils;
    std::wstring folder = appendPath(removeFileSpec(getModuleDirectory()), L"OQZ");
    // The choice depends on the folder, not the page: if the first folder exists without
    // host.html, the second is not tried and there is no path.
    if (!isDirectory(folder)) folder = appendPath(getFamilyProgramFolder(), L"OQZ");
    std::wstring page = appendPath(folder, L"resource\\ui\\host.html");
    if (!pathExists(page)) return std::nullopt;
    return page;
}

std::optional<VisiblePanels> updateVisiblePanels(const std::wstring& response,
                                                 Guarded<std::set<std::wstring>>& hiddenPanelIds) {
    const XMLParser xml{response};
    // Returning here leaves hiddenPanelIds as it was. Only the text false stops the update of a
    // readable response; one without shouldReload is still read.
    if (!xml || xml.valueOf(L"//shouldReload") == L"false") return std::nullopt;

    VisiblePanels panels{.defaultPanelId = defaultPanelIn(xml),
                         .visiblePanelId = xml.valueOf(L"//xmldata/visiblePanels/id"),
                         .shouldReload = xml.isTrue(L"//shouldReload")};
    std::set<std::wstring> ids;
    for (const XMLNode& hidden : xml.getNodeListForXQuery(L"//xmldata/hiddenPanels")) {
        panels.hiddenPanelNames.insert(hidden.valueOf(L"panelName"));
        const std::wstring id = hidden.valueOf(L"id");
        // Stored in lower case, so a lookup has to lower its ID first. A panel without an ID is
        // known by name alone.
        if (!id.empty()) ids.insert(StringUtils::toLower(id));
    }
    // Replaced as a whole after the loop, so no half-filled set is ever visible and the IDs of an
    // earlier response drop out.
    hiddenPanelIds.set(std::move(ids));
    return panels;
}

}  // namespace k7
