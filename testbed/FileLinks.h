// Symbolic links for the store's tests, since Wine reports success in making one and makes nothing.
// A link is a small file that names its target, so that it outlives the process that made it and
// the next process sees it too. It replaces the library's links for as long as it lives; only the
// links that the library makes or looks at are stood in for, and SQLite cannot open through one.
// Header only, for the stand-in programs too. Callable from one thread at a time.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "store/StoreFileSystem.h"
#include "store/SymbolicLinks.h"
#include "utils/Handle.h"
#include "utils/Types.h"

namespace k7::testbed {

class FileLinks : public SymbolicLinks {
public:
    bool createFileLink(const std::wstring& link, const std::wstring& target) override {
        if (whileLinking) whileLinking();
        if (refuse) {
            SetLastError(ERROR_PRIVILEGE_NOT_HELD);
            return false;
        }
        // Written beside it and renamed, because a real link appears whole or not at all. Like a
        // real one, it is not made over a file that is there.
        const std::wstring draft = link + L".draft";
        const std::wstring text = std::wstring{kMark} + target;
        {
            const Handle file{CreateFileW(draft.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr)};
            DWORD written = 0;
            const DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            if (!file || !WriteFile(file.get(), text.data(), size, &written, nullptr)) return false;
        }
        // A real link is a change of the folder alone, which a rename written through puts on the
        // disk with it; the stand-in's few bytes are put there too.
        auto& files = Seam<StoreFileSystem>::get();
        if (!files.flushFile(draft) || !files.moveFile(draft, link, MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            DeleteFileW(draft.c_str());
            SetLastError(error);
            return false;
        }
        targets.push_back(target);
        return true;
    }

    DWORD attributesOf(const std::wstring& path) override {
        return targetOf(path) ? FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE
                              : SymbolicLinks::attributesOf(path);
    }

    // Where the link at that path points, or nothing when no link is there.
    static std::optional<std::wstring> targetOf(const std::wstring& path) {
        const Handle file{CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr)};
        wchar_t text[MAX_PATH + 32];
        DWORD read = 0;
        if (!file || !ReadFile(file.get(), text, sizeof text, &read, nullptr)) return std::nullopt;
        const std::wstring_view content{text, read / sizeof(wchar_t)};
        if (!content.starts_with(kMark)) return std::nullopt;
        return std::wstring{content.substr(kMark.size())};
    }

    bool refuse = false;
    // Runs as each link is about to be made, as another program might at that moment.
    std::function<void()> whileLinking;
    // Of the links made in this process, in order.
    StringList targets;

private:
    static constexpr std::wstring_view kMark = L"\xFEFFsymbolic link to ";

    Seam<SymbolicLinks>::Override override_{*this};
};

}  // namespace k7::testbed
