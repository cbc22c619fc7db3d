#pragma once

#include <atomic>
#include <memory>

#include "utils/threads/Event.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;
class PanelBL;

// Loads the panels of the client window, and is the library's one channel to them and to the
// window around them. Callable from any thread; it holds no lock while it calls the host.
class PanelsBLManager {
public:
    // A copy keeps its panels alive, also when they are unloaded meanwhile.
    using Panels = std::vector<std::shared_ptr<PanelBL>>;

    // Only keeps the reference, so the context may still be under construction.
    explicit PanelsBLManager(ApplicationContext& context);
    ~PanelsBLManager();

    // Reads the administrator's settings, then loads the top-level panels in their order.
    void loadPanels();
    // For good: a load that is under way gives up what it loads from now on.
    void unloadPanels();
    // Each top-level panel, followed by its children.
    Panels allPanels() const;

    // To the host core, and then as `broadcastMessageToPanels`.
    void broadcastToPanels(const std::wstring& name, const std::wstring& payload, bool isAsync);
    // To every top-level panel and, wrapped, to the script container.
    void broadcastMessageToPanels(const std::wstring& name, const std::wstring& payload,
                                  bool isAsync);
    void sendMessageToPanel(const std::wstring& name, const std::wstring& appletId,
                            const std::wstring& payload, bool isAsync);
    void sendBroadcastDataToJSContainer(const std::wstring& name, const std::wstring& payload);
    void processCommandLine(const std::wstring& commandLineXml);

    // False as soon as a panel or the plug-in extension refuses.
    bool canQuit();
    bool canSelfUpdate();

    void freezePanels();
    void unFreezePanels();
    void sendShuttingDown(bool exemptCommandCenter);
    // Waits up to a minute for the script container's panels first.
    void signInComplete(bool foundToken, const std::wstring& proxyUser,
                        const std::wstring& proxyPassword);
    void signingOut();
    void signOutComplete();

    void onPanelsLoadComplete(const std::wstring& payload);
    // The panels will not load: ends the present or the next wait of `signInComplete`.
    void stopWaitingForPanels();

    // Of the top-level panel that is the applet or its ancestor. -1 when there is none.
    int getTabIndex(const std::wstring& appletId, const std::wstring& version = {});
    void showPanelView(int index);
    // One text for each of `allPanels`, empty for a panel without a menu.
    StringList getPanelMenuList();

    // Requests to the native UI.
    void createKVDView(const std::wstring& url, const std::wstring& userGuid);
    void updateKVDView(const std::wstring& errorType);
    void showKVDView();
    void hideKVDView();
    void createIvxView(const std::wstring& url);
    void showIvxView();
    void hideIvxView();
    void createType3IvxView(const std::wstring& parentViewPtr, const std::wstring& url);
    void showType3IvxView();
    void hideType3IvxView();
    std::wstring getNetworkPreferences();
    std::wstring onNetworkPreferencesResponse(const std::wstring& data);
    void switchTab(std::wstring tabXml);
    void switchTabSilently(std::wstring tabXml);
    void openHelpLink();
    void openAsWindow();
    void showContainerWindow();
    void createPrefsWindow(const std::wstring& panelPreferencesXml);

private:
    struct Lists {
        Panels loaded;
        Panels all;
        bool isClosed = false;
    };

    void initializeITAdminPreferences();
    bool adopt(const std::shared_ptr<PanelBL>& panel, const Panels& children);
    Panels loadedPanels() const;
    std::wstring getParentApplet(const std::wstring& appletId, const std::wstring& version);

    std::wstring sendToPanel(const PanelBL& panel, const std::wstring& name,
                             const std::wstring& payload, bool isAsync);
    bool handlePanelsRequestResponse(const std::wstring& name, const wchar_t* answerQuery);
    void waitForScriptPanels();

    std::wstring askNativeUI(const wchar_t* operation, const wchar_t* name,
                             const std::wstring& payload, bool mainThread);
    std::wstring createGeneralPrefsMetaData();

    ApplicationContext& context_;
    Guarded<Lists> lists_;
    // What the host core said each applet is a panel of.
    Guarded<StringMap> parents_;
    const Event panelsLoadedEvent_ = CreateEvnt();
    std::atomic<bool> isWaitingForPanels_ = false;
};

void sendProcessCommandLineToCore(const std::wstring& commandLineXml);

// The UI knows a panel by the id of its counterpart: "AppsPanel_BL" is "AppsPanel_UI" there.
std::wstring withUIAppletIds(std::wstring text);

}  // namespace k7
