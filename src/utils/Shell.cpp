#include "utils/Shell.h"

#include <windows.h>

#include <shellapi.h>

namespace k7 {

bool Shell::open(const std::wstring& target) {
    constexpr INT_PTR kHighestErrorCode = 32;
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > kHighestErrorCode;
}

}  // namespace k7
