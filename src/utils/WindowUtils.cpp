#include "utils/WindowUtils.h"

#include <commctrl.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace k7 {
namespace {

HINSTANCE thisModule() {
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// The address of the system's own procedure, not of this library's import stub: the class and its
// windows may outlive the library.
WNDPROC defaultProcedure() {
    return reinterpret_cast<WNDPROC>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "DefWindowProcW")));
}

bool registerClass(const std::wstring& name, WNDPROC procedure) {
    const INITCOMMONCONTROLSEX controls{sizeof controls,
                                        ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const WNDCLASSEXW windowClass{.cbSize = sizeof windowClass,
                                  .lpfnWndProc = procedure ? procedure : defaultProcedure(),
                                  .hInstance = thisModule(),
                                  .hIcon = LoadIconW(nullptr, IDI_APPLICATION),
                                  .hCursor = LoadCursorW(nullptr, IDC_ARROW),
                                  .hbrBackground = GetSysColorBrush(COLOR_WINDOW),
                                  .lpszClassName = name.c_str(),
                                  .hIconSm = LoadIconW(nullptr, IDI_APPLICATION)};
    return RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

double screenScale() {
    const HDC desktop = GetDC(nullptr);
    if (!desktop) return 1;
    const int dpi = GetDeviceCaps(desktop, LOGPIXELSX);
    ReleaseDC(nullptr, desktop);
    return dpi / 96.0;
}

POINT centredOrigin(SIZE size) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {(area.right - area.left - size.cx) / 2, (area.bottom - area.top - size.cy) / 2};
}

void setIcon(HWND window, uint16_t icon, WPARAM kind, int widthMetric, int heightMetric) {
    const HANDLE image =
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon), IMAGE_ICON,
                   GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), 0);
    if (image) SendMessageW(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(image));
}

}  // namespace

HWND WindowUtils::createCenteredWindow() const {
    if (!className.empty() && !registerClass(className, windowProcedure)) return nullptr;

    const double scale = screenScale();
    const SIZE wanted{static_cast<LONG>(width * scale), static_cast<LONG>(height * scale)};
    POINT origin = centredOrigin(wanted);
    const HWND window =
        CreateWindowExW(WS_EX_CLIENTEDGE, className.empty() ? L"Static" : className.c_str(),
                        title.c_str(), style, origin.x, origin.y, wanted.cx, wanted.cy, nullptr,
                        nullptr, thisModule(), creationParameter);
    if (!window) return nullptr;

    // Grow it by what the frame took from the client area.
    RECT client{};
    GetClientRect(window, &client);
    const SIZE outer{2 * wanted.cx - client.right, 2 * wanted.cy - client.bottom};
    origin = centredOrigin(outer);
    SetWindowPos(window, HWND_TOP, origin.x, origin.y, outer.cx, outer.cy,
                 visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);

    if (icon != 0) {
        setIcon(window, icon, ICON_BIG, SM_CXICON, SM_CYICON);
        setIcon(window, icon, ICON_SMALL, SM_CXSMICON, SM_CYSMICON);
    }
    return window;
}

}  // namespace k7
