#pragma once

#include <optional>
#include <span>

#include "download/engine/ErrorManager.h"
#include "utils/Handle.h"
#include "utils/threads/Guarded.h"

namespace k7 {

// A file that is read and written at offsets: the partial file, or the resume meta file. Others
// may read it meanwhile. Callable from any thread.
class OutputFile {
public:
    // The file must exist.
    bool open(const std::wstring& path);
    void close();
    bool isOpen() const;

    bool readSegment(uint64_t offset, std::span<char> buffer);
    bool writeSegment(uint64_t offset, std::string_view bytes);
    // Every byte from the offset to the end.
    std::optional<std::string> readFrom(uint64_t offset);

    // Of the last failure.
    DownloadError getErrorRecord() const { return error_.copy(); }

private:
    // Records the calling thread's last error, and answers false.
    bool fail(const wchar_t* message = L"");

    Guarded<Handle> file_;
    Guarded<DownloadError> error_;
    std::wstring path_;
};

}  // namespace k7
