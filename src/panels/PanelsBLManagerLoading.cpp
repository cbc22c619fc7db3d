// Which panels there are, and how they are related.
#include <algorithm>

#include "core/ServiceConfig.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "panels/PanelBL.h"
#include "panels/PanelsBLManager.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"PanelsBLManager"};

struct Applet {
    std::wstring name;
    std::wstring type;
    std::wstring version;

    bool operator==(const Applet&) const = default;
};

// `applet` is a panel of `relative`.
struct AppletRelationship {
    Applet applet;
    Applet relative;
    int relativeOrder;
};
using Relationships = std::vector<AppletRelationship>;

Applet thisLibrary() {
    return {L"K7Container", L"BL", applet::kVersion};
}

Relationships askForRelationships(const ExternalGateway& gateway) {
    const XMLParser reply{gateway.sendSyncMessage({.targetType = targetType::kCore,
                                                   .targetID = L"Core",
                                                   .targetVersion = applet::kVersion,
                                                   .message = L"GetAppletRelationshipInfo"})};
    Relationships relationships;
    for (const XMLNode& element : reply.getNodeListForXQuery(
             L"//applet_relationship_info/applet_relationship_element[relationship='PanelOf']")) {
        relationships.push_back(
            {{element.valueOf(L"name"), element.valueOf(L"type"), element.valueOf(L"version")},
             {element.valueOf(L"relative_name"), element.valueOf(L"relative_type"),
              element.valueOf(L"relative_version")},
             _wtoi(element.valueOf(L"relative_order").c_str())});
    }
    return relationships;
}

// By their order. Of two with the same order, the later one stays.
std::map<int, Applet> panelsOf(const Applet& parent, const Relationships& relationships) {
    std::map<int, Applet> panels;
    for (const auto& [applet, relative, order] : relationships) {
        if (relative == parent) panels.insert_or_assign(order, applet);
    }
    return panels;
}

std::shared_ptr<PanelBL> newPanel(const Applet& applet, const ExternalGateway& gateway) {
    return std::make_shared<PanelBL>(gateway, PanelBL::Descriptor{applet.name + L"_" + applet.type,
                                                                  applet.version, applet.name});
}

void hideChildrenOfHiddenPanels(const Relationships& candidates, AdminSettings& admin) {
    const auto hidden = admin.itAdminHiddenPanels.lock();
    for (const AppletRelationship& candidate : candidates) {
        if (hidden->contains(StringUtils::toLower(candidate.relative.name))) {
            hidden->insert(StringUtils::toLower(candidate.applet.name));
        }
    }
}

PanelsBLManager::Panels buildChildPanels(const Applet& parent, const Relationships& candidates,
                                         ApplicationContext& context) {
    hideChildrenOfHiddenPanels(candidates, context.admin);
    PanelsBLManager::Panels children;
    for (const auto& [order, child] : panelsOf(parent, candidates)) {
        children.push_back(newPanel(child, context.getExternalGateway()));
    }
    return children;
}

std::wstring lowerCaseValue(const XMLNode& element, const wchar_t* child) {
    return StringUtils::toLower(element.valueOf(child));
}

}  // namespace

void PanelsBLManager::loadPanels() {
    log.trace(L"Getting child panel data from core");
    initializeITAdminPreferences();

    Relationships relationships = askForRelationships(context_.getExternalGateway());
    const std::map<int, Applet> topLevel = panelsOf(thisLibrary(), relationships);
    std::erase_if(relationships, [](const auto& entry) { return entry.relative == thisLibrary(); });

    for (const auto& [order, applet] : topLevel) {
        if (isStopping() || lists_.lock()->isClosed) return;
        const auto panel = newPanel(applet, context_.getExternalGateway());
        if (!panel->load()) continue;
        panel->getTabDisplayName();
        if (!adopt(panel, buildChildPanels(applet, relationships, context_))) panel->unload();
    }
}

// False when the panels were unloaded while this one was loading.
bool PanelsBLManager::adopt(const std::shared_ptr<PanelBL>& panel, const Panels& children) {
    const auto lists = lists_.lock();
    if (lists->isClosed) return false;
    lists->loaded.push_back(panel);
    lists->all.push_back(panel);
    lists->all.insert(lists->all.end(), children.begin(), children.end());
    return true;
}

void PanelsBLManager::unloadPanels() {
    const Lists lists = lists_.exchange({.isClosed = true});
    std::for_each(lists.loaded.rbegin(), lists.loaded.rend(),
                  [](const auto& panel) { panel->unload(); });
}

void PanelsBLManager::initializeITAdminPreferences() {
    const auto text = readServiceConfig();
    if (!text) return;
    AdminSettings& admin = context_.admin;
    admin.itAdminPrefsRead = true;
    const XMLParser config{*text};
    if (!config) return log.warn(L"initializeITAdminPreferences: ServiceConfig XML is not valid");

    for (const XMLNode& panel : config.getNodeListForXQuery(L"/config/panel")) {
        const std::wstring name = lowerCaseValue(panel, L"name");
        if (name.empty()) continue;
        if (lowerCaseValue(panel, L"visible") == L"false") {
            admin.itAdminHiddenPanels.lock()->insert(name);
        }
        if (lowerCaseValue(panel, L"masked") == L"true") {
            admin.itAdminMaskedPanels.lock()->insert(name);
        }
    }
    for (const XMLNode& feature : config.getNodeListForXQuery(L"/config/feature")) {
        const std::wstring name = lowerCaseValue(feature, L"name");
        const std::wstring value = lowerCaseValue(feature, L"enabled");
        if (name.empty() || value.empty()) continue;
        admin.itAdminSettings.lock()->insert_or_assign(name, value);
    }
}

int PanelsBLManager::getTabIndex(const std::wstring& appletId, const std::wstring& version) {
    log.trace(L"getTabIndex %s...", appletId);
    const Panels panels = loadedPanels();
    // Applets that name each other as their parent would be followed for ever.
    std::set<std::wstring> visited;
    std::wstring current = appletId;
    while (visited.insert(current).second) {
        const auto found = std::ranges::find(panels, current, &PanelBL::appletId);
        if (found != panels.end()) return static_cast<int>(found - panels.begin());
        current = getParentApplet(current, version);
        if (current.empty()) break;
    }
    return -1;
}

std::wstring PanelsBLManager::getParentApplet(const std::wstring& appletId,
                                              const std::wstring& version) {
    std::wstring parent = valueIn(*parents_.lock(), appletId);
    if (!parent.empty()) return parent;

    const std::wstring request =
        xmlOf(L"data", {{L"appletID", appletId},
                        {L"appletRelation", L"PanelOf"},
                        {L"appletVersion", version.empty() ? applet::kVersion : version}});
    parent = XMLParser{context_.sendMessageToCore(L"GetAppletRelation", request, false)}.valueOf(
        L"/*/relative_name");
    if (!parent.empty()) parents_.lock()->emplace(appletId, parent);
    return parent;
}

}  // namespace k7
