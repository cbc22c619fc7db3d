#include "utils/UnzipHandler.h"

#include <minizip/unzip.h>
// This one needs the types of the one above.
#include <minizip/iowin32.h>

#include <algorithm>

#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

using State = UnzipProgress::State;

constexpr size_t kChunkSize = 64 << 10;
// What the entries of an archive may declare in all: a hundred times its size, the ratio that
// defences against archives made to inflate a thousandfold hold to, and at least 1 MiB, so that a
// small archive of text may still hold it.
constexpr uint64_t kLargestRatio = 100;
constexpr uint64_t kSmallestAllowance = 1 << 20;
// Other systems keep their own permissions in the upper bits, which Windows reads as flags.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool staysInside(const std::wstring& name) {
    return !name.empty() && !name.starts_with(L'\\') &&
           std::ranges::all_of(StringUtils::split(name, L"\\"), [](const std::wstring& part) {
               return part.empty() || part == L"." || FileUtils::isPlainFileName(part);
           });
}

// Unlike FileUtils::createDirectory, this takes relative paths and "." components.
bool createFolders(const std::wstring& path) {
    if (FileUtils::pathExists(path)) return FileUtils::isDirectory(path);
    const size_t separator = path.rfind(L'\\');
    if (separator != path.npos && !createFolders(path.substr(0, separator))) return false;
    return CreateDirectoryW(path.c_str(), nullptr) || FileUtils::isDirectory(path);
}

// A dot in a folder's name is no extension: the base name stays beside the archive.
std::wstring withoutExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    const size_t separator = path.find_last_of(L"\\/");
    return dot != path.npos && (separator == path.npos || dot > separator) ? path.substr(0, dot)
                                                                           : path;
}

// From the folder's record, since a scanner or a download may hold the archive open meanwhile.
uint64_t sizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

void setTimes(HANDLE file, DWORD dosDateAndTime) {
    FILETIME local;
    FILETIME universal;
    if (DosDateTimeToFileTime(HIWORD(dosDateAndTime), LOWORD(dosDateAndTime), &local) &&
        LocalFileTimeToFileTime(&local, &universal)) {
        SetFileTime(file, &universal, nullptr, &universal);
    }
}

}  // namespace

struct UnzipHandler::Entry {
    std::wstring name;
    std::wstring target;
    DWORD dosDateAndTime;
    DWORD attributes;

    bool isFolder() const { return name.ends_with(L'\\'); }
};

void UnzipHandler::Closer::operator()(void* archive) const {
    unzClose(archive);
}

UnzipHandler::UnzipHandler(qebo::Logger* logger, Hook hook)
    : log_{UtilsLog{L"UnzipHandler"}.to(logger)}, hook_{std::move(hook)} {}

bool UnzipHandler::open(const std::wstring& path) {
    close();
    zlib_filefunc64_def wideFiles;
    fill_win32_filefunc64W(&wideFiles);
    archive_.reset(unzOpen2_64(path.c_str(), &wideFiles));
    if (archive_) {
        baseName_ = withoutExtension(path);
        archiveSize_ = sizeOf(path);
    }
    return archive_ != nullptr;
}

bool UnzipHandler::close() {
    return std::exchange(archive_, nullptr) != nullptr;
}

bool UnzipHandler::extractAll(const std::wstring& destination) {
    if (!archive_) return false;
    if (destination.empty() || !createFolders(destination)) {
        log_.error(L"Folder creation failed: %s", destination);
        return false;
    }
    unz_global_info64 whole;
    if (unzGetGlobalInfo64(archive_.get(), &whole) != UNZ_OK || whole.number_entry == 0) {
        log_.error(L"Failed to get file count.");
        return false;
    }
    return declaresNoMoreThanFits(destination) &&
           forEachEntry([&] { return !isStopping() && extractCurrentEntry(destination); });
}

bool UnzipHandler::forEachEntry(const std::function<bool()>& visit) {
    int step = unzGoToFirstFile(archive_.get());
    if (step != UNZ_OK) {
        log_.error(L"Failed to go to First File.");
        return false;
    }
    for (; step == UNZ_OK; step = unzGoToNextFile(archive_.get())) {
        if (!visit()) return false;
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) log_.error(L"Failed to go to the next file: %d", step);
    return step == UNZ_END_OF_LIST_OF_FILE;
}

// The reader holds each entry to the size that the directory declares, so the sum of those sizes
// is all that an extraction can write.
bool UnzipHandler::declaresNoMoreThanFits(const std::wstring& destination) {
    const uint64_t allowance = std::max(kSmallestAllowance, archiveSize_ * kLargestRatio);
    uint64_t declared = 0;
    const bool fits = forEachEntry([&] {
        if (isStopping()) return false;
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(archive_.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            log_.error(L"Failed to read the size of an entry");
            return false;
        }
        if (info.uncompressed_size > allowance - declared) {
            log_.error(L"The entries declare more than an archive of %llu bytes may hold",
                       archiveSize_);
            return false;
        }
        declared += info.uncompressed_size;
        return true;
    });
    ULARGE_INTEGER available;
    if (fits && GetDiskFreeSpaceExW(destination.c_str(), &available, nullptr, nullptr) &&
        declared > available.QuadPart) {
        log_.error(L"The entries declare %llu bytes, more than the %llu bytes free in '%s'",
                   declared, available.QuadPart, destination);
        return false;
    }
    return fits;
}

bool UnzipHandler::extractCurrentEntry(const std::wstring& destination) {
    if (!createFolders(destination)) {
        log_.error(L"Failed to create destinationFolder '%s'.  %s", destination,
                   StringUtils::getLastErrorString());
        return false;
    }
    char storedName[MAX_PATH + 1]{};
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive_.get(), &info, storedName, MAX_PATH, nullptr, 0, nullptr,
                                0) != UNZ_OK ||
        info.size_filename > MAX_PATH) {
        log_.error(L"Failed to read the name of an entry");
        return false;
    }
    std::wstring name = StringUtils::UTF8StringToWide(storedName);
    std::ranges::replace(name, L'/', L'\\');
    if (!staysInside(name)) {
        log_.error(L"The entry '%s' does not lie inside the destination", name);
        return false;
    }

    const Entry entry{
        name, destination + (destination.ends_with(L'\\') ? L"" : L"\\") + name, info.dosDate,
        info.external_fa == INVALID_FILE_ATTRIBUTES ? 0 : info.external_fa & kKeptAttributes};
    if (!createFolders(entry.target.substr(0, entry.target.rfind(L'\\')))) {
        log_.error(L"Failed to CreateFilePath: %s. %s", entry.target,
                   StringUtils::getLastErrorString());
        return false;
    }
    if (entry.isFolder() && entry.attributes != 0) {
        SetFileAttributesW(entry.target.c_str(), entry.attributes);
    }
    const auto decision = report(entry, entry.isFolder() ? State::Finished : State::Starting);
    if (decision == UnzipDecision::Abort) return false;
    return decision == UnzipDecision::Skip || entry.isFolder() || extractFile(entry);
}

bool UnzipHandler::extractFile(const Entry& entry) {
    Handle file{CreateFileW(entry.target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            entry.attributes, nullptr)};
    if (!file) {
        log_.error(L"Cannot open file '%s' for writing: %s", entry.target,
                   StringUtils::getLastErrorString());
        return false;
    }
    const bool opened = unzOpenCurrentFilePassword(archive_.get(), nullptr) == UNZ_OK;
    if (!opened) log_.error(L"Failed to unzOpenCurrentFilePassword: %s", entry.target);
    bool whole = opened && copyData(entry, file.get());
    // Closing the entry is what compares its checksum.
    if (opened && unzCloseCurrentFile(archive_.get()) != UNZ_OK) {
        log_.error(L"The data of '%s' is damaged", entry.name);
        whole = false;
    }
    if (whole) setTimes(file.get(), entry.dosDateAndTime);
    file.reset();
    if (!whole) deleteFileForce(entry.target);
    // The hook hears of an entry's end only when its data was reached.
    if (opened) report(entry, State::Finished);
    return whole;
}

bool UnzipHandler::copyData(const Entry& entry, void* file) {
    std::vector<char> chunk(kChunkSize);
    while (!isStopping()) {
        const int size = unzReadCurrentFile(archive_.get(), chunk.data(), chunk.size());
        // The checksum is not compared for data that ends before its announced size.
        if (size <= 0) return size == 0 && unzeof(archive_.get()) == 1;
        DWORD written = 0;
        if (!WriteFile(file, chunk.data(), size, &written, nullptr) ||
            written != static_cast<DWORD>(size) ||
            report(entry, State::ChunkWritten, written) != UnzipDecision::Continue) {
            break;
        }
    }
    return false;
}

UnzipDecision UnzipHandler::report(const Entry& entry, State state, uint32_t bytes) const {
    return hook_ ? hook_({state, bytes, entry.name, entry.target, entry.isFolder()})
                 : UnzipDecision::Continue;
}

}  // namespace k7
