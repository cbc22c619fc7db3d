/*
 * Stands between SQLite and the system's VFS and allocator, and passes calls on to them unless one
 * is due to fail. A callback that can fail asks fail() before it calls the real function; fail()
 * counts the call and decides. Opens, writes, flushes and deletes also report to the object, which
 * builds from them what each file would hold after a power cut, and restoreAfterPowerCut() puts
 * that on the disk. The callbacks are plain functions, so they reach the object through current,
 * which the constructor sets and the destructor clears.
 */
#include "tests/store/FaultySqlite.h"

#include <windows.h>

#include <sqlite3.h>

#include "testbed/Files.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

// The callbacks use it without a check, so it must be set for as long as the VFS or the allocator
// is installed.
FaultySqlite* current = nullptr;
sqlite3_vfs faultyVfs{};
// The allocator as it was before the constructor replaced it. The failing functions call it, and
// the destructor puts it back.
sqlite3_mem_methods realMemory{};

// The real file follows this one in the memory that SQLite gives for a file.
struct alignas(8) FaultyFile {
    // Must stay the first member: SQLite only knows the address of this part, and faulty() casts
    // that address back to the whole.
    sqlite3_file base;
    sqlite3_file* real;
    // SQLite keeps the text until the file is closed.
    const char* name;
    bool isDatabase;
    // The lock that SQLite holds on the file.
    int lock;
};

FaultyFile& faulty(sqlite3_file* file) {
    return *reinterpret_cast<FaultyFile*>(file);
}

sqlite3_file* real(sqlite3_file* file) {
    return faulty(file).real;
}

// Closing asks no fail(), so it is not counted and the real handle is released even after a power
// cut.
int fileClose(sqlite3_file* file) {
    return real(file)->pMethods->xClose(real(file));
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    if (const int failure = current->fail(Fault::Read, SQLITE_IOERR_READ)) return failure;
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    const std::string_view bytes{static_cast<const char*>(buffer), size_t(amount)};
    // Taken before fail(), which may set the cut. Only the write on which the cut falls is
    // recorded below; those after it find wasCut true and leave no trace.
    const bool wasCut = current->isCut();
    sqlite3_int64 size = 0;
    // The size has to be read before the write, or growth could not be seen afterwards.
    if (faulty(file).isDatabase) real(file)->pMethods->xFileSize(real(file), &size);
    // Comes before fail(), because it works out the number that fail() is about to give this
    // write.
    current->writing();
    if (const int failure = current->fail(Fault::Write, SQLITE_IOERR_WRITE)) {
        if (!wasCut && current->isCut()) current->wrote(faulty(file).name, bytes, offset);
        return failure;
    }
    const int result = real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
    if (result != SQLITE_OK) return result;
    current->wrote(faulty(file).name, bytes, offset);
    // With a file of 8192 bytes, 4096 bytes at offset 8192 end at 12288 and count as growth; the
    // same bytes at 4096 end at 8192 and do not.
    if (faulty(file).isDatabase && offset + amount > size) current->grew(faulty(file).name);
    return result;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int failure = current->fail(Fault::Truncate, SQLITE_IOERR_TRUNCATE)) return failure;
    return real(file)->pMethods->xTruncate(real(file), size);
}

int fileSync(sqlite3_file* file, int flags) {
    if (const int failure = current->fail(Fault::Sync, SQLITE_IOERR_FSYNC)) return failure;
    const int result = real(file)->pMethods->xSync(real(file), flags);
    // Gets the real file, so that reading it back is neither counted nor made to fail.
    if (result == SQLITE_OK) current->synced(faulty(file).name, real(file));
    return result;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    if (const int failure = current->fail(Fault::FileSize, SQLITE_IOERR_FSTAT)) return failure;
    return real(file)->pMethods->xFileSize(real(file), size);
}

int fileLock(sqlite3_file* file, int level) {
    if (const int failure = current->fail(Fault::Lock, SQLITE_IOERR_LOCK)) return failure;
    const int result = real(file)->pMethods->xLock(real(file), level);
    if (result == SQLITE_OK) faulty(file).lock = level;
    return result;
}

// Letting go of a lock never fails, so that the files can be restored after a power cut.
int fileUnlock(sqlite3_file* file, int level) {
    const int result = real(file)->pMethods->xUnlock(real(file), level);
    // SQLite also lets go of a lock that it does not hold, as when it closes the file.
    const bool isFree = faulty(file).lock != SQLITE_LOCK_NONE && level == SQLITE_LOCK_NONE;
    // Updated only after isFree was worked out from the old level. Going from a shared lock to
    // none runs the hook; going from none to none, or from exclusive to shared, does not.
    if (result == SQLITE_OK) faulty(file).lock = level;
    if (result == SQLITE_OK && isFree && faulty(file).isDatabase)
        current->unlocked(faulty(file).name);
    return result;
}

int fileCheckReservedLock(sqlite3_file* file, int* isReserved) {
    // Has no kind of its own. Passing PowerCut counts it as a file call that fails only once the
    // power is cut.
    if (const int failure = current->fail(Fault::PowerCut, SQLITE_IOERR_CHECKRESERVEDLOCK))
        return failure;
    return real(file)->pMethods->xCheckReservedLock(real(file), isReserved);
}

int fileControl(sqlite3_file* file, int operation, void* argument) {
    return real(file)->pMethods->xFileControl(real(file), operation, argument);
}

int fileSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

// The first version has no shared memory, which only the write-ahead log needs, and no mapping,
// which SQLite leaves off by default.
const sqlite3_io_methods faultyMethods{
    1,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
};

int vfsOpen(sqlite3_vfs* /*vfs*/, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FaultyFile& opened = faulty(file);
    // SQLite closes a file after a failed open only if its methods are set, so the early returns
    // below leave nothing to close.
    opened.base.pMethods = nullptr;
    // The space comes from szOsFile, which the constructor sets to the sum of both sizes. The
    // struct's alignment keeps the real file on a boundary of 8 bytes.
    opened.real = reinterpret_cast<sqlite3_file*>(&opened + 1);
    opened.real->pMethods = nullptr;
    opened.name = name;
    opened.isDatabase = flags & SQLITE_OPEN_MAIN_DB;
    opened.lock = SQLITE_LOCK_NONE;
    if (const int failure = current->fail(Fault::Open, SQLITE_IOERR)) return failure;
    // Comes after fail(), so a refused journal still counts as an open.
    if (current->refusesJournals() && (flags & SQLITE_OPEN_MAIN_JOURNAL)) return SQLITE_CANTOPEN;
    // Must come before the real open, which may create the file: the record has to show that it
    // was not there. A temporary file has no name and is not tracked.
    if (name) current->opened(name);
    sqlite3_vfs* system = current->real();
    const int result = system->xOpen(system, name, opened.real, flags, outFlags);
    // A real open that failed may still have set its methods and then needs closing, so this
    // follows the methods and not the result.
    if (opened.real->pMethods) opened.base.pMethods = &faultyMethods;
    if (result == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && current->afterOpen) {
        current->afterOpen();
    }
    return result;
}

int vfsDelete(sqlite3_vfs* /*vfs*/, const char* name, int syncDirectory) {
    if (const int failure = current->fail(Fault::Delete, SQLITE_IOERR_DELETE)) return failure;
    // What the file held, for a delete that a power cut undoes.
    current->opened(name);
    const int result = current->real()->xDelete(current->real(), name, syncDirectory);
    // A nonzero syncDirectory means that the folder was flushed along with the delete.
    if (result == SQLITE_OK) current->deleted(name, syncDirectory);
    return result;
}

int vfsAccess(sqlite3_vfs* /*vfs*/, const char* name, int flags, int* result) {
    if (const int failure = current->fail(Fault::PowerCut, SQLITE_IOERR_ACCESS)) return failure;
    return current->real()->xAccess(current->real(), name, flags, result);
}

int vfsFullPathname(sqlite3_vfs* /*vfs*/, const char* name, int size, char* out) {
    return current->real()->xFullPathname(current->real(), name, size, out);
}

void* vfsDlOpen(sqlite3_vfs* /*vfs*/, const char* name) {
    return current->real()->xDlOpen(current->real(), name);
}

void vfsDlError(sqlite3_vfs* /*vfs*/, int size, char* out) {
    current->real()->xDlError(current->real(), size, out);
}

void (*vfsDlSym(sqlite3_vfs* /*vfs*/, void* library, const char* symbol))() {
    return current->real()->xDlSym(current->real(), library, symbol);
}

void vfsDlClose(sqlite3_vfs* /*vfs*/, void* library) {
    current->real()->xDlClose(current->real(), library);
}

int vfsRandomness(sqlite3_vfs* /*vfs*/, int size, char* out) {
    return current->real()->xRandomness(current->real(), size, out);
}

int vfsSleep(sqlite3_vfs* /*vfs*/, int microseconds) {
    return current->real()->xSleep(current->real(), microseconds);
}

int vfsCurrentTime(sqlite3_vfs* /*vfs*/, double* now) {
    return current->real()->xCurrentTime(current->real(), now);
}

int vfsGetLastError(sqlite3_vfs* /*vfs*/, int size, char* out) {
    return current->real()->xGetLastError(current->real(), size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs* /*vfs*/, sqlite3_int64* now) {
    return current->real()->xCurrentTimeInt64(current->real(), now);
}

void* faultyMalloc(int size) {
    return current->fail(Fault::Allocation, SQLITE_NOMEM) ? nullptr : realMemory.xMalloc(size);
}

void* faultyRealloc(void* memory, int size) {
    // A null result leaves the old block valid and still owned by the caller, as SQLite expects of
    // a failed realloc.
    return current->fail(Fault::Allocation, SQLITE_NOMEM) ? nullptr
                                                          : realMemory.xRealloc(memory, size);
}

}  // namespace

const char* nameOf(Fault fault) {
    // In the order of Fault, whose value is the index: DiskFull is 3 and gives "disk full". A new
    // kind needs its name at the same place.
    constexpr const char* kNames[] = {"open",      "read",       "write",    "disk full",
                                      "sync",      "truncate",   "delete",   "lock",
                                      "file size", "allocation", "power cut"};
    return kNames[static_cast<int>(fault)];
}

FaultySqlite::FaultySqlite() {
    // Has to come first, as SQLite allocates through faultyMalloc when it starts again below.
    current = this;
    // The allocator can only be changed while SQLite is shut down, and its own is only there once
    // it has started.
    sqlite3_initialize();
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &realMemory);
    // Only two functions are replaced in the copy. Blocks still come from the real allocator, so
    // its own free and size functions fit them.
    sqlite3_mem_methods memory = realMemory;
    memory.xMalloc = faultyMalloc;
    memory.xRealloc = faultyRealloc;
    sqlite3_config(SQLITE_CONFIG_MALLOC, &memory);
    sqlite3_initialize();

    // Looked up before the faulty one is registered as the default; afterwards this would find the
    // faulty one and the calls would go round in a circle.
    real_ = sqlite3_vfs_find(nullptr);
    faultyVfs = sqlite3_vfs{
        2,
        static_cast<int>(sizeof(FaultyFile)) + real_->szOsFile,
        real_->mxPathname,
        nullptr,
        "faulty",
        nullptr,
        vfsOpen,
        vfsDelete,
        vfsAccess,
        vfsFullPathname,
        vfsDlOpen,
        vfsDlError,
        vfsDlSym,
        vfsDlClose,
        vfsRandomness,
        vfsSleep,
        vfsCurrentTime,
        vfsGetLastError,
        vfsCurrentTimeInt64,
    };
    sqlite3_vfs_register(&faultyVfs, 1);
}

// Undoes the constructor, and needs connections to be closed already. The allocator is swapped
// back while SQLite is shut down, and current is cleared last, when nothing calls back through it.
FaultySqlite::~FaultySqlite() {
    sqlite3_vfs_unregister(&faultyVfs);
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_MALLOC, &realMemory);
    sqlite3_initialize();
    current = nullptr;
}

// Starts a new run and clears every chosen failure, so armAlso() has to come after it. The hooks,
// the refusal of journals, the random sequence and tornSectors_ carry over.
void FaultySqlite::arm(Fault fault, int nth) {
    nth_ = {};
    nth_[static_cast<int>(fault)] = nth;
    calls_ = {};
    failuresOf_ = {};
    failures_ = 0;
    isCut_ = false;
    grown_.clear();
    writesAfterGrowth_.clear();
    flushed_.clear();
    deletedSinceFlush_.clear();
    unflushed_.clear();
}

int FaultySqlite::fileCalls() const {
    // Enough on its own, because fail() counts each call other than an allocation once under
    // PowerCut.
    return calls_[static_cast<int>(Fault::PowerCut)];
}

// Returns SQLITE_OK to let the call through, or else the code to fail with. One write counts under
// three kinds: PowerCut, DiskFull and Write. After arm(Fault::Write, 3) the third write fails and
// the fourth works; after arm(Fault::PowerCut, 5) four calls work, and the fifth and those after
// it fail.
int FaultySqlite::fail(Fault fault, int result) {
    const auto isNth = [&](Fault kind) {
        const int calls = ++calls_[static_cast<int>(kind)];
        // Counts start at 1, so a kind whose number is 0 never matches.
        return calls == nth_[static_cast<int>(kind)];
    };
    const auto failAs = [&](Fault kind) {
        ++failures_;
        ++failuresOf_[static_cast<int>(kind)];
        return kind == Fault::DiskFull ? SQLITE_FULL : result;
    };
    // Returns before the power cut is looked at: allocations are not file calls, and go on working
    // after a cut.
    if (fault == Fault::Allocation) return isNth(fault) ? failAs(fault) : SQLITE_OK;
    if (isNth(Fault::PowerCut)) isCut_ = true;
    // Both this and the next line run before any return, so that the counts stay in step whichever
    // failure wins.
    const bool isDiskFull = fault == Fault::Write && isNth(Fault::DiskFull);
    const bool isChosen = fault != Fault::PowerCut && isNth(fault);
    if (isDiskFull) return failAs(Fault::DiskFull);
    if (isChosen) return failAs(fault);
    // The flag stays set until arm(), which is what makes the later calls fail too.
    return isCut_ ? failAs(Fault::PowerCut) : SQLITE_OK;
}

void FaultySqlite::opened(const char* name) {
    // Only the first sight of a file is recorded. Reading it again at a later open would take
    // bytes that were never flushed for flushed ones.
    if (flushed_.contains(name)) return;
    const std::wstring path = StringUtils::UTF8StringToWide(name);
    flushed_[name] = testbed::exists(path) ? std::optional{testbed::readBytes(path)} : std::nullopt;
}

void FaultySqlite::unlocked(const char* name) {
    if (name && afterUnlock) afterUnlock(StringUtils::UTF8StringToWide(name));
}

void FaultySqlite::synced(const char* name, sqlite3_file* file) {
    if (!name) return;
    sqlite3_int64 size = 0;
    file->pMethods->xFileSize(file, &size);
    std::string bytes(size, '\0');
    if (size > 0) file->pMethods->xRead(file, bytes.data(), static_cast<int>(size), 0);
    // The whole file becomes the new state to go back to, so the writes, the growth and the delete
    // noted before it no longer matter.
    flushed_[name] = std::move(bytes);
    deletedSinceFlush_.erase(name);
    unflushed_.erase(name);
    grown_.erase(name);
}

// Only a delete whose folder was flushed too outlasts a power cut.
void FaultySqlite::deleted(const char* name, bool isFlushed) {
    if (isFlushed) {
        flushed_[name] = std::nullopt;
    } else {
        // flushed_ keeps the old content, so a power cut brings the file back unless
        // folderFlushed() settles the delete first.
        deletedSinceFlush_.insert(name);
    }
}

void FaultySqlite::folderFlushed(const std::wstring& folder) {
    std::erase_if(deletedSinceFlush_, [&](const std::string& name) {
        const std::wstring path = StringUtils::UTF8StringToWide(name);
        // For C:\data\a.db this is C:\data, so a folder given with a separator at its end would
        // not match.
        const std::wstring parent = path.substr(0, path.find_last_of(L"\\/"));
        const bool isInFolder =
            CompareStringOrdinal(parent.c_str(), -1, folder.c_str(), -1, TRUE) == CSTR_EQUAL;
        if (isInFolder) flushed_[name] = std::nullopt;
        return isInFolder;
    });
}

bool FaultySqlite::Folders::flushFolder(const std::wstring& path) {
    // Counts as a flush like those of SQLite's files, so a test can choose it by the same number.
    // The error is set because a Windows caller looks for the reason there.
    if (faults_.fail(Fault::Sync, SQLITE_IOERR_FSYNC)) {
        SetLastError(ERROR_NOT_READY);
        return false;
    }
    if (!StoreFileSystem::flushFolder(path)) return false;
    // Only after the real flush has worked do the deletes in the folder become lasting.
    faults_.folderFlushed(path);
    return true;
}

void FaultySqlite::writing() {
    // fail() has not counted this write yet, hence the 1: after four writes it notes 5. The write
    // that makes the file longer is not noted itself, as grew() comes after it, but the next one
    // is, to whichever file it goes.
    if (!grown_.empty()) writesAfterGrowth_.push_back(calls(Fault::Write) + 1);
}

void FaultySqlite::grew(const char* name) {
    grown_.insert(name);
}

void FaultySqlite::wrote(const char* name, std::string_view bytes, int64_t offset) {
    // Copies the bytes, since SQLite only lends its buffer for the call.
    if (name) unflushed_[name].push_back({offset, std::string{bytes}});
}

// A disk writes a sector whole or not at all, and the sectors that the cache holds in any order,
// as its own time suits it: each sector of each write since the last flush may have reached it.
void FaultySqlite::tearUnflushedWrites() {
    constexpr size_t kSector = 512;
    for (const auto& [name, writes] : unflushed_) {
        if (!flushed_.contains(name) || deletedSinceFlush_.contains(name)) continue;
        auto& image = flushed_[name];
        // A file that did not exist at its last flush stays gone, whatever was written to it
        // since.
        if (!image) continue;
        // In the order they were made, so where two writes overlap, the later sector wins if it is
        // kept.
        for (const auto& [offset, bytes] : writes) {
            for (size_t at = 0; at < bytes.size(); at += kSector) {
                // Drops about half of the sectors. The same seed and the same writes give the same
                // choice.
                if (random_() % 2) continue;
                const std::string_view sector = std::string_view{bytes}.substr(at, kSector);
                const size_t to = static_cast<size_t>(offset) + at;
                // With an image of 4096 bytes and a write of 1024 at 4096, losing the first sector
                // and keeping the second puts 512 bytes at 4608. The image grows to 5120, and the
                // lost sector reads as zeros.
                if (image->size() < to + sector.size()) image->resize(to + sector.size(), '\0');
                image->replace(to, sector.size(), sector);
                ++tornSectors_;
            }
        }
    }
    unflushed_.clear();
}

void FaultySqlite::restoreAfterPowerCut() {
    // Has to come first, as it changes the contents in flushed_ that the loop writes out.
    tearUnflushedWrites();
    for (const auto& [name, bytes] : flushed_) {
        const std::wstring path = StringUtils::UTF8StringToWide(name);
        if (bytes) {
            testbed::writeBytes(path, *bytes);
        } else {
            // The file may be gone already; the delete then fails and nothing more is needed.
            DeleteFileW(path.c_str());
        }
    }
    // Files are recorded afresh when they are next opened. The cut itself stays in force until
    // arm().
    flushed_.clear();
    deletedSinceFlush_.clear();
}

}  // namespace k7
