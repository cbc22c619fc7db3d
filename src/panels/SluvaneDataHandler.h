#pragma once

#include <memory>

#include "utils/Types.h"

namespace k7 {

class ApplicationContext;
class FlagLibrary;

// The client of the feature-flag service, through "Brevix.dll": it publishes the flags to the
// panels and finds the version that the self-update may offer. One at a time; its owner calls
// `QFInitialize` from one thread at a time, and the flag library calls back from its own.
class SluvaneDataHandler {
public:
    // Loads the library. Only keeps the reference, so the context may still be under construction.
    explicit SluvaneDataHandler(ApplicationContext& context);
    ~SluvaneDataHandler();

    // True when the self-update may go on now. Otherwise a version that arrives later signals the
    // context's feature-flag event, possibly before this has returned.
    bool QFInitialize();
    // Tells the panels that there are no flags.
    void broadcastError();
    // Ends the session, and waits for the callback under way. None comes afterwards.
    void stopThreads();

private:
    using Session = void*;
    enum class Status { Loading = 1, Ready = 2, Syncing = 3, Failed = 4 };
    enum class Event { Ready = 0, Updated = 1, SyncTimedOut = 2, ProxyRefused = 3 };

    static void SluvaneCallback(Session session, int32_t event);

    Status startSession();
    void endSession();
    void onEvent(Session session, Event event);
    void fetchAndDispatchSluvaneDataToPanels(Session session);
    bool findSelfUpdateVersion(Session session, bool destroyAfterUse);
    bool checkFeature(Session& session, const std::wstring& flag, bool destroyAfterUse);

    ApplicationContext& context_;
    const std::unique_ptr<FlagLibrary> library_;
    // Callbacks use the session that they are given, never this one.
    Session session_ = nullptr;
};

}  // namespace k7
