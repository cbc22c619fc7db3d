#pragma once

#include "testbed/applets/HostCore.h"

namespace k7::testbed {

// Stands in for the panel applets, and for what the host core knows of how they are related.
// The tabs are Home, Apps and Assets, and Files and Fonts are children of Assets. Only Apps has a
// menu and preferences. What they were sent is in the transcript.
class Panels {
public:
    struct Relation {
        // "HomePanel" is the applet "HomePanel_BL".
        std::wstring name;
        int order;
        std::wstring parent = L"K7Container";
        std::wstring parentVersion = applet::kVersion;
        std::wstring relationship = L"PanelOf";
    };

    static constexpr auto kHome = L"HomePanel_BL";
    static constexpr auto kApps = L"AppsPanel_BL";
    static constexpr auto kAssets = L"AssetsPanel_BL";
    static constexpr auto kFiles = L"FilesPanel_BL";
    static constexpr auto kFonts = L"FontsPanel_BL";

    Panels(TestHost& host, HostCore& core);

    void setRelations(const std::vector<Relation>& relations);
    // Has a panel, or the plug-in extension, answer "canQuit" or "canSelfUpdate" with this text.
    void answer(const std::wstring& appletId, const std::wstring& question,
                const std::wstring& text);
    void refuse(const std::wstring& appletId, const std::wstring& question) {
        answer(appletId, question, L"0");
    }

private:
    TestHost& host_;
    HostCore& core_;
};

}  // namespace k7::testbed
