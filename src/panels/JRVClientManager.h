#pragma once

#include <memory>

#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;
class OPXClient;

// Supplies the panels with the server's and the user's personalised data, and starts and stops the
// web-app messaging applet. Callable from any thread.
class JRVClientManager {
public:
    // Only keeps the reference, so the context may still be under construction.
    explicit JRVClientManager(ApplicationContext& context);
    ~JRVClientManager();

    // Sends "PanelsData" to the native UI. Fresh data also goes to the script container.
    void sendPanelsData(bool mayUseCache);
    std::wstring getCachedOPXPanelsData() const;
    void setOPXPanelsDataFeature(bool isOn, const std::wstring& endpoint);
    // At sign-out: forgets the user's data, and drops the answer of a request still under way.
    void clearPersonalisation();

    // False when the user or the machine is not fit for messaging.
    static bool connect(const std::wstring& serviceUrl);
    static void disconnect();

private:
    struct Personalisation {
        bool isOn = false;
        std::wstring endpoint;
        std::wstring data;
        std::shared_ptr<OPXClient> client;
        // Counts the sign-outs, so that a request can tell that its user has gone.
        unsigned session = 0;
    };

    std::wstring getServerPanelsData(bool mayUseCache);
    std::wstring fetchOPXPanelsData(bool mayUseCache);
    std::shared_ptr<OPXClient> createClient(unsigned session);
    StringList getOPXSurfacesList() const;

    ApplicationContext& context_;
    Guarded<std::wstring> serverData_;
    Guarded<Personalisation> personalisation_;
};

}  // namespace k7
