// What can go wrong in a run of the bootstrap program, and how the user is told. Stateless.
#pragma once

#include "selfupdate/SelfUpdateUIManager.h"

namespace k7 {

struct NRQError {
    enum class Type { Library = 0, Program = 1 };

    // The library's own codes.
    static constexpr int32_t kIpc = 1001;
    static constexpr int32_t kLaunchFailed = 1003;
    static constexpr int32_t kAdminRightsRequired = 1004;
    // The program's codes that are not just shown.
    static constexpr int32_t kNetworkUnavailable = 206;
    static constexpr int32_t kProxy = 212;

    Type type = Type::Library;
    int32_t code = kIpc;
    bool recoverable = true;

    bool isFromProgram(int32_t programCode) const {
        return type == Type::Program && code == programCode;
    }
    bool operator==(const NRQError&) const = default;
};

// For analytics. Empty for a code that is not the library's.
const wchar_t* nameOf(const NRQError& error);
// The localisation reference of its text.
std::wstring messageKeyOf(const NRQError& error);
SelfUpdateErrorInfo errorScreenOf(const NRQError& error);

}  // namespace k7
