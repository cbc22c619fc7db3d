#pragma once

#include <memory>

#include "utils/Types.h"
#include "utils/threads/Guarded.h"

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
    static void SluvaneCallback(void* session, int event);

    int startSession();
    void endSession();
    void onEvent(void* session, int event);
    void fetchAndDispatchSluvaneDataToPanels(void* session);
    bool findSelfUpdateVersion(void* session, bool destroyAfterUse);

    ApplicationContext& context_;
    std::unique_ptr<FlagLibrary> library_;
    std::atomic<void*> session_ = nullptr;
};

}  // namespace k7
