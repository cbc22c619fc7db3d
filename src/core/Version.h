#pragma once

#include <string>

namespace k7 {

inline std::wstring getLibraryVersion() {
    return L"4.6.0.391";
}

}  // namespace k7
