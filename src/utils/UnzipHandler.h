#pragma once

#include <functional>
#include <memory>

#include "utils/log/Log.h"

namespace k7 {

struct UnzipProgress {
    // A folder entry is announced only once, as finished.
    enum class State { Starting = 1, ChunkWritten = 2, Finished = 3 };

    State state;
    uint32_t bytes;
    std::wstring_view entryName;
    std::wstring_view targetPath;
    bool isFolder;
};

// After a chunk, Skip aborts too.
enum class UnzipDecision { Continue = 0, Abort = 1, Skip = 2 };

// Extracts one ZIP archive into a folder. It belongs to one thread at a time.
class UnzipHandler {
public:
    using Hook = std::function<UnzipDecision(const UnzipProgress&)>;

    explicit UnzipHandler(qebo::Logger* logger = nullptr, Hook hook = {});

    bool open(const std::wstring& path);
    // Fails at the first entry that is damaged or would land outside the destination, and when the
    // calling thread is stopping. Writes nothing when the entries declare more than the archive's
    // size allows, or than the destination has room for.
    bool extractAll(const std::wstring& destination);
    // False when no archive was open.
    bool close();

    // The archive's path without its extension.
    const std::wstring& baseName() const { return baseName_; }

private:
    struct Entry;
    struct Closer {
        void operator()(void* archive) const;
    };

    // Visits every entry in turn, up to the first visit that fails.
    bool forEachEntry(const std::function<bool()>& visit);
    bool declaresNoMoreThanFits(const std::wstring& destination);
    bool extractCurrentEntry(const std::wstring& destination);
    bool extractFile(const Entry& entry);
    bool copyData(const Entry& entry, void* file);
    UnzipDecision report(const Entry& entry, UnzipProgress::State state, uint32_t bytes = 0) const;

    Log log_;
    Hook hook_;
    std::unique_ptr<void, Closer> archive_;
    std::wstring baseName_;
    uint64_t archiveSize_ = 0;
};

}  // namespace k7
