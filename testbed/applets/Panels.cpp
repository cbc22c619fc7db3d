#include "testbed/applets/Panels.h"

#include "utils/xml/XmlElement.h"

namespace k7::testbed {

Panels::Panels(TestHost& host, HostCore& core) : host_{host}, core_{core} {
    setRelations({{L"HomePanel", 1},
                  {L"AppsPanel", 2},
                  {L"AssetsPanel", 3},
                  {L"FilesPanel", 1, L"AssetsPanel"},
                  {L"FontsPanel", 2, L"AssetsPanel"}});

    for (const wchar_t* panel : {kHome, kApps, kAssets, kFiles, kFonts, applet::kPlugIn}) {
        host.onAny(panel, [](const Message&) { return L"MethodNotFoundError"; });
        answer(panel, L"canQuit", L"1");
        answer(panel, L"canSelfUpdate", L"1");
    }
    host.on(kApps, L"GetMenuList",
            xmlOf(L"menuItemList", {{L"menuItem", {{L"name", L"Check for app updates"}}}}));
    host.on(kApps, L"GetPreferencesMetadata",
            xmlOf(L"PanelPreferencesMetadata", {{L"tabName", L"Apps"}}));
}

void Panels::answer(const std::wstring& appletId, const std::wstring& question,
                    const std::wstring& text) {
    host_.on(appletId, question, xmlOf(L"response", {{question, text}}));
}

void Panels::setRelations(const std::vector<Relation>& relations) {
    StringMap parents;
    XmlElement info{L"applet_relationship_info"};
    for (const Relation& relation : relations) {
        parents[relation.name + L"_BL"] = relation.parent + L"_BL";
        info.add({L"applet_relationship_element",
                  {{L"name", relation.name},
                   {L"type", L"BL"},
                   {L"version", applet::kVersion},
                   {L"relationship", relation.relationship},
                   {L"relative_name", relation.parent},
                   {L"relative_type", L"BL"},
                   {L"relative_version", relation.parentVersion},
                   {L"relative_order", relation.order}}});
    }
    core_.parents.set(std::move(parents));
    host_.on(targetType::kCore, L"GetAppletRelationshipInfo", info.toString());
}

}  // namespace k7::testbed
