#include "testbed/host/Library.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace k7::testbed {
namespace {

template <typename Function>
void resolve(HMODULE module, const std::string& name, Function& function) {
    function =
        reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name.c_str())));
    if (!function) throw std::runtime_error{"the DLL does not export " + name};
}

}  // namespace

Library Library::load() {
    const HMODULE module = LoadLibraryW(L"K7Container_BL.dll");
    if (!module) {
        throw std::runtime_error{"cannot load the DLL: error " + std::to_string(GetLastError())};
    }
    Library library{.module = {module, FreeLibrary}};
    resolve(module, "initialize", library.initialize);
    resolve(module, "processMessage", library.processMessage);
    resolve(module, "finalize", library.finalize);
    return library;
}

}  // namespace k7::testbed
