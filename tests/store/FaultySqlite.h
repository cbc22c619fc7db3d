// A disk and a memory that let SQLite down at a chosen moment, for the tests of what the store does
// then. It stands between SQLite and the system's own file system, and is the default for every
// connection that opens while it lives, the store's among them. One at a time; one thread.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/StoreFileSystem.h"

struct sqlite3_file;
struct sqlite3_vfs;

namespace k7 {

enum class Fault {
    Open,
    Read,
    Write,
    DiskFull,
    Sync,
    Truncate,
    Delete,
    Lock,
    FileSize,
    Allocation,
    // Every call from the chosen one on fails, and each file loses what was written to it since
    // it was last flushed, once restoreAfterPowerCut is called: each sector of those writes, the
    // one that the cut stops included, is kept or lost, and a delete is undone unless its folder
    // was flushed after it.
    PowerCut,
};
constexpr int kFaults = static_cast<int>(Fault::PowerCut) + 1;

const char* nameOf(Fault fault);

class FaultySqlite {
public:
    FaultySqlite();
    FaultySqlite(const FaultySqlite&) = delete;
    FaultySqlite& operator=(const FaultySqlite&) = delete;
    ~FaultySqlite();

    // Counts the calls from now on, and fails the `nth` of that kind (1 is the next one). For a
    // power cut, calls of every kind count.
    void arm(Fault fault, int nth);
    // Fails the `nth` call of another kind too.
    void armAlso(Fault fault, int nth) { nth_[static_cast<int>(fault)] = nth; }
    // Counts, and fails nothing.
    void count() { arm(Fault::Open, 0); }
    // Refuses to open a journal, as a file that the user may not write refuses it.
    void refuseJournals(bool refuse) { refusesJournals_ = refuse; }
    bool refusesJournals() const { return refusesJournals_; }
    // Runs once SQLite has opened a database file, as another program might do something then.
    std::function<void()> afterOpen;
    // Runs each time a connection lets go of its last lock on a database file, with the file's
    // name: the moments at which another program may change the file, as no transaction of this
    // one is under way there. A test counts them to act at one of its choice.
    std::function<void(const std::wstring& file)> afterUnlock;
    bool hasFailed() const { return failures_ > 0; }
    // Whether a call failed as that kind: a full disk is not a failed write, nor the calls after a
    // power cut failures of their own kinds.
    bool hasFailed(Fault fault) const { return failuresOf_[static_cast<int>(fault)] > 0; }
    int failures() const { return failures_; }
    int calls(Fault fault) const { return calls_[static_cast<int>(fault)]; }
    // All calls of every kind but allocations.
    int fileCalls() const;
    // The writes, by their number among the writes since arm(), made while a database file was
    // longer than at its last flush. Only there does a failure undo a transaction that made the
    // file longer, which shortens it again.
    const std::vector<int>& writesAfterGrowth() const { return writesAfterGrowth_; }

    // Gives every file that SQLite wrote since arm() what it held when last flushed, or removes
    // it if it was never flushed. Connections must be closed first.
    void restoreAfterPowerCut();
    // Chooses which sectors of the writes since the last flush reach the disk.
    void seed(uint32_t seed) { random_.seed(seed); }
    // Of all the power cuts since this was made.
    int tornSectors() const { return tornSectors_; }

    // For the file system's and the allocator's functions.
    int fail(Fault fault, int result);
    // Of a write that SQLite made, or that the power cut stopped as it was made.
    void wrote(const char* name, std::string_view bytes, int64_t offset);
    // Before each write, and after one that made a database file longer.
    void writing();
    void grew(const char* name);
    bool isCut() const { return isCut_; }
    // Fails every call from now on, as the power cut of another layer of the disk reaches SQLite's
    // files too. Nothing is restored.
    void cut() { isCut_ = true; }
    void opened(const char* name);
    void unlocked(const char* name);
    void synced(const char* name, sqlite3_file* file);
    void deleted(const char* name, bool isFlushed);
    void folderFlushed(const std::wstring& folder);
    sqlite3_vfs* real() const { return real_; }

private:
    // The store's flushes of a folder, which settle the deletes in it.
    class Folders : public StoreFileSystem {
    public:
        explicit Folders(FaultySqlite& faults) : faults_{faults} {}
        bool flushFolder(const std::wstring& path) override;

    private:
        FaultySqlite& faults_;
        Seam<StoreFileSystem>::Override override_{*this};
    };

    void tearUnflushedWrites();

    sqlite3_vfs* real_;
    // 0 for a kind that does not fail.
    std::array<int, kFaults> nth_{};
    std::array<int, kFaults> calls_{};
    std::array<int, kFaults> failuresOf_{};
    int failures_ = 0;
    bool isCut_ = false;
    bool refusesJournals_ = false;
    // What each file held when last flushed; nothing for one that did not exist.
    std::map<std::string, std::optional<std::string>> flushed_;
    // Of the files deleted since they were last flushed: one made again under the name is another
    // file, whose writes cannot reach what a power cut brings back.
    std::set<std::string> deletedSinceFlush_;
    struct Write {
        int64_t offset;
        std::string bytes;
    };
    // Since each file was last flushed, in order.
    std::map<std::string, std::vector<Write>> unflushed_;
    // The database files that a write made longer since they were last flushed.
    std::set<std::string> grown_;
    std::vector<int> writesAfterGrowth_;
    std::mt19937 random_;
    int tornSectors_ = 0;
    Folders folders_{*this};
};

}  // namespace k7
