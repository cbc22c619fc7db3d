#include "download/engine/OutputFile.h"

#include "download/engine/EngineLog.h"

namespace k7 {
namespace {

// More than the meta file of any real download, and little enough to hold in memory.
constexpr uint64_t kLargestWholeRead = 64 << 20;

bool seek(const Handle& file, uint64_t offset) {
    const LARGE_INTEGER position{.QuadPart = static_cast<int64_t>(offset)};
    if (SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN)) return true;
    engineLog.error(L"file pointer set error - %d", GetLastError());
    return false;
}

bool read(const Handle& file, std::span<char> buffer) {
    DWORD count = 0;
    if (ReadFile(file.get(), buffer.data(), buffer.size(), &count, nullptr)) {
        if (count == buffer.size()) return true;
        SetLastError(ERROR_HANDLE_EOF);
    }
    engineLog.error(L"failed to read data. Error code - %d", GetLastError());
    return false;
}

// A write that fills the disk may succeed in part. The next one tells why.
bool write(const Handle& file, std::string_view bytes) {
    for (DWORD count = 0; !bytes.empty(); bytes.remove_prefix(count)) {
        if (WriteFile(file.get(), bytes.data(), bytes.size(), &count, nullptr)) {
            if (count != 0) continue;
            SetLastError(ERROR_DISK_FULL);
        }
        engineLog.error(L"failed to write data. Error code - %d", GetLastError());
        return false;
    }
    return true;
}

}  // namespace

bool OutputFile::open(const std::wstring& path) {
    const auto file = file_.lock();
    file->reset();
    *file = Handle{CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!*file) {
        engineLog.error(L"Failed to init file at %s. The error code is %d\n", path, GetLastError());
        return fail();
    }
    path_ = path;
    return true;
}

void OutputFile::close() {
    const auto file = file_.lock();
    if (!*file) return;
    engineLog.trace(L"before closing");
    file->reset();
    engineLog.trace(L"after closing");
}

bool OutputFile::isOpen() const {
    return static_cast<bool>(*file_.lock());
}

bool OutputFile::readSegment(uint64_t offset, std::span<char> buffer) {
    const auto file = file_.lock();
    if (!*file) {
        engineLog.trace(L"file handler to read not initialized");
        return false;
    }
    return (seek(*file, offset) && read(*file, buffer)) ||
           fail(L"Failed to read the segment from the downloaded file");
}

bool OutputFile::writeSegment(uint64_t offset, std::string_view bytes) {
    const auto file = file_.lock();
    if (!*file) {
        engineLog.trace(L"file handler not initialized");
        return false;
    }
    return (seek(*file, offset) && write(*file, bytes)) ||
           fail(L"Failed to write the segment in the file which is to be downloaded");
}

std::optional<std::string> OutputFile::readFrom(uint64_t offset) {
    const auto file = file_.lock();
    if (!*file) {
        engineLog.trace(L"file handler to read not initialized");
        return std::nullopt;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file->get(), &size)) {
        engineLog.error(L"failed to get the file size of %s", path_);
        fail();
        return std::nullopt;
    }
    const auto end = static_cast<uint64_t>(size.QuadPart);
    if (offset >= end) {
        engineLog.error(L"start address to read the file is past the file size.");
        return std::string{};
    }
    if (end - offset <= kLargestWholeRead) {
        std::string bytes(end - offset, '\0');
        if (seek(*file, offset) && read(*file, bytes)) return bytes;
    } else {
        SetLastError(ERROR_FILE_TOO_LARGE);
    }
    fail();
    return std::nullopt;
}

bool OutputFile::fail(const wchar_t* message) {
    error_.set({ErrorCategory::File, GetLastError(), message});
    return false;
}

}  // namespace k7
