#pragma once

#include <string>

#include "utils/Handle.h"

namespace k7 {

// Holds one library that is loaded at run time, and frees it when destroyed. Its owner guards it.
class NativeLibrary {
public:
    // True at once when a library is held already: the first one stays.
    bool load(const std::wstring& path);
    void unload() { module_.reset(); }
    bool isLoaded() const { return static_cast<bool>(module_); }

    // Sets a function pointer to the export of that name, or to null when there is none.
    template <typename Function>
    bool resolve(const char* name, Function*& function) const {
        function = reinterpret_cast<Function*>(addressOf(name));
        return function != nullptr;
    }

private:
    void* addressOf(const char* name) const;

    ModuleHandle module_;
};

}  // namespace k7
