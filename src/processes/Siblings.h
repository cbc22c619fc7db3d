// The processes that run beside the client and that the library keeps alive.
#pragma once

namespace k7 {

struct Sibling {
    // Also the id of its periodic signal.
    int id;
    const wchar_t* exeName;
    // Its address at the command centre, and its product code at the installer.
    const wchar_t* processCode;
    const wchar_t* pingMessage;

    // Whether an instance runs for the current user.
    bool isAlive() const;
};

// False while the library shuts down and once the full quit has begun, so that a relaunch under way
// starts nothing, and the quit's end of the siblings stands.
bool maySiblingsStart();

// The file-synchronisation process.
constexpr Sibling kPellora{1, L"Pellora.exe", L"PELA", L"sync.in.request.app.ping"};
// The experience process.
constexpr Sibling kQzn{2, L"QZNProcess.exe", L"QZNP", L"qznprocess.in.request.app.ping"};

}  // namespace k7
