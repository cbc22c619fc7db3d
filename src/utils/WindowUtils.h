#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace k7 {

// The description of a window to create.
struct WindowUtils {
    // Of the client area, at 96 dpi.
    int32_t height = 0;
    int32_t width = 0;
    bool visible = false;
    std::wstring title;
    // Registered on demand. Empty is the system's "Static".
    std::wstring className;
    WNDPROC windowProcedure = nullptr;
    // A resource of the host's executable, or 0.
    uint16_t icon = 0;
    DWORD style = 0;
    void* creationParameter = nullptr;

    // Scaled for the screen and centred on the work area. Null on failure.
    HWND createCenteredWindow() const;
};

}  // namespace k7
