#pragma once

#include <atomic>
#include <optional>
#include <set>

#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;

// Creates the hidden web view in which the client's scripts run, and speaks with the script
// container in it. Callable from any thread.
class JSManager {
public:
    explicit JSManager(ApplicationContext& context) : context_{context} {}

    void CreateServerView(bool recreate);
    void deleteServerView();

    std::wstring sendMessageToJSContainer(const std::wstring& name, const std::wstring& payload);
    // Sends buildPanelsDataXml(panelsData).
    void sendInitConfig(const std::wstring& panelsData);
    // The script container's initial configuration, with the server's and the personalised panels
    // data that `panelsData` holds.
    std::wstring buildPanelsDataXml(const std::wstring& panelsData);

    bool isCreated() const { return created_; }
    // Whether the script container has reported that its panels are loaded.
    bool isLoaded() const { return loaded_; }
    void setLoaded(bool loaded) { loaded_ = loaded; }

private:
    HWND parentWindow();

    ApplicationContext& context_;
    std::atomic<bool> created_ = false;
    std::atomic<bool> loaded_ = false;
    Guarded<HWND> window_;
    Guarded<std::wstring> viewInstanceId_;
};

// The page of the server view, when it is installed.
std::optional<std::wstring> getHostHtmlPath();

struct VisiblePanels {
    std::wstring defaultPanelId;
    std::wstring visiblePanelId;
    std::set<std::wstring> hiddenPanelNames;
    bool shouldReload = false;
};

// Reads the script container's answer to its initial configuration, and replaces the ids in
// `hiddenPanelIds`. Nothing, and no change, when it is not XML or asks for no reload.
std::optional<VisiblePanels> updateVisiblePanels(const std::wstring& response,
                                                 Guarded<std::set<std::wstring>>& hiddenPanelIds);

}  // namespace k7
