#include "utils/NativeLibrary.h"

#include "utils/log/Log.h"

namespace k7 {
namespace {

const UtilsLog log{L"NativeLibrary"};

}  // namespace

bool NativeLibrary::load(const std::wstring& path) {
    if (module_) return true;
    module_ = ModuleHandle{LoadLibraryW(path.c_str())};
    if (!module_) log.warn(L"Unable to load library at path: %s. Error: %d", path, GetLastError());
    return isLoaded();
}

void* NativeLibrary::addressOf(const char* name) const {
    return module_ ? reinterpret_cast<void*>(GetProcAddress(module_.get(), name)) : nullptr;
}

}  // namespace k7
