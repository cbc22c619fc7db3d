#pragma once

#include <atomic>
#include <optional>

#include "testbed/host/TestHost.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// Stands in for the native UI and the user in front of it. What it has no rule for, it confirms.
class NativeUI {
public:
    explicit NativeUI(TestHost& host);

    // Waits for the next alert that is put on screen, passing over the requests to hide one.
    Message awaitAlert();
    std::optional<Message> alertOnScreen() const { return alert_.copy(); }
    // The buttons of that alert.
    void accept() { host_.send(L"ErrorDialogAcceptClick"); }
    void cancel() { host_.send(L"ErrorDialogCancelClick"); }

    // Follows "EnableQuit" and "DisableQuit".
    std::atomic<bool> quitEnabled = true;

private:
    TestHost& host_;
    Guarded<std::optional<Message>> alert_;
};

}  // namespace k7::testbed
