#include "store/StoreLocation.h"

#include <algorithm>

#include "store/SqlConnection.h"
#include "store/StoreFiles.h"
#include "store/SymbolicLinks.h"
#include "utils/Handle.h"
#include "utils/log/KweLogger.h"
#include "utils/threads/LockObject.h"

namespace k7 {
namespace {

using namespace StoreFiles;

const KweLog log{L"ZPS"};

constexpr auto kFolder = L"\\Orvex\\QEBO";
constexpr auto kFileName = L"\\zps.db";

// Of the files beside the local or the roaming one during a move. While the mark is there and the
// local file is still a file, the roaming file is the copy of a move that was stopped, and the
// local file is the one to trust.
constexpr auto kMoveSuffix = L"_moving";
constexpr auto kLockSuffix = L"_lock";
constexpr auto kLinkSuffix = L"_link";
constexpr auto kCopySuffix = L"_tmp";
// Left by the moves of earlier versions, which set the local file aside before linking.
constexpr auto kBackupSuffix = L"_bkp";

LockObject moveLock;

// The root key that the first component of a registry path names. Another name stands for the
// machine's.
HKEY rootKeyNamed(std::wstring_view name) {
    static const std::pair<std::wstring_view, HKEY> kRoots[] = {
        {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {L"HKEY_USERS", HKEY_USERS},
        {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
        {L"HKEY_DYN_DATA", HKEY_DYN_DATA},
        {L"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    };
    const auto root = std::ranges::find(kRoots, name, &std::pair<std::wstring_view, HKEY>::first);
    return root != std::end(kRoots) ? root->second : HKEY_LOCAL_MACHINE;
}

// A string value of at most 260 bytes, from the 64-bit view of the registry, or else from the
// 32-bit one. Empty when there is none.
std::wstring readRegistryValue(std::wstring_view path, const wchar_t* name) {
    const size_t separator = std::min(path.find(L'\\'), path.size());
    const HKEY root = rootKeyNamed(path.substr(0, separator));
    const std::wstring subKey{path.substr(std::min(separator + 1, path.size()))};
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        RegistryKey key;
        if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ | view, key.put()) != ERROR_SUCCESS)
            continue;
        wchar_t text[MAX_PATH / sizeof(wchar_t)];
        DWORD size = sizeof text;
        const LSTATUS status =
            RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, text, &size);
        return status == ERROR_SUCCESS ? text : L"";
    }
    return {};
}

std::optional<std::wstring> prepareRoamingPath() {
    const auto data = utilGetRoamingAppDataPath();
    if (!data) {
        log.logError(L"Unable to get User AppData Roaming Path");
        return std::nullopt;
    }
    if (!utilCreateDirectoryPath(*data + kFolder)) {
        log.logError(L"Error occured while creating base directory for roaming profile");
        return std::nullopt;
    }
    return *data + kFolder + kFileName;
}

// Moves the local file to the roaming profile and leaves a link to it in its place. Killed at any
// moment, it leaves the local file whole and in use, or the link in place of it and the roaming
// file whole, and the next move finishes or undoes what it finds. Callable under the move lock.
class RoamingMove {
public:
    RoamingMove(std::wstring local, std::wstring roaming)
        : local_{std::move(local)}, roaming_{std::move(roaming)} {}

    bool run() {
        if (const auto folder = utilRemoveFileSpec(local_)) utilCreateDirectoryPath(*folder);
        // Deleted when it is closed, also when the process is killed.
        const Handle otherMoves{
            CreateFileW((local_ + kLockSuffix).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr)};
        if (!otherMoves) {
            log.logWarn(L"Another process is moving zps.db, error %d", GetLastError());
            return false;
        }
        if (!utilFileExists(local_)) return linkMissingFile();

        const DWORD attributes = Seam<SymbolicLinks>::get().attributesOf(local_);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            log.logError(L"Unable to get file attributes of ZPS.db as USF, Error %d",
                         GetLastError());
            return false;
        }
        // Windows marks a new link for archiving, like any new file.
        if ((attributes & ~FILE_ATTRIBUTE_ARCHIVE) == FILE_ATTRIBUTE_REPARSE_POINT) {
            removeLeftovers();
            return true;
        }
        // A file that has roamed here from another machine wins; one that a stopped move made
        // does not.
        if (utilFileExists(roaming_) && !utilFileExists(local_ + kMoveSuffix))
            return linkRoamedFile();
        return moveFile();
    }

private:
    bool moveFile() {
        // Keeps out the writers until the link is about to take the file's place, so that the
        // copy misses none of their changes. A program that has the file open already refuses it.
        Handle held{CreateFileW(local_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (!held) {
            log.logWarn(L"zps.db is open in another process, error %d", GetLastError());
            return false;
        }
        if (SqlConnection::hasJournal(local_)) {
            log.logWarn(L"zps.db has a journal beside it, and is opened where it is");
            return false;
        }
        if (!utilCreateMarkFile(local_ + kMoveSuffix)) return false;
        if (!copyToRoaming()) {
            log.logError(L"Error occured while moving file to Roaming location");
            undoCopy();
            return false;
        }
        if (!replaceLocalByLink(std::move(held))) {
            undoCopy();
            return false;
        }
        removeLeftovers();
        return true;
    }

    // Whole or not at all under the roaming name, in place of the copy of a stopped move.
    bool copyToRoaming() {
        const std::wstring copy = roaming_ + kCopySuffix;
        // SQLite would play it into the new file.
        for (const wchar_t* suffix : SqlConnection::kJournalSuffixes) {
            if (!utilDeleteFile(roaming_ + suffix, true)) return false;
        }
        return utilCopySrcFileToDstFile(local_, copy) && utilReplaceFile(copy, roaming_);
    }

    void undoCopy() {
        utilDeleteFile(roaming_ + kCopySuffix, true);
        // The mark goes last, because without it the copy would pass for a file of another
        // machine.
        if (utilDeleteFile(roaming_, true)) utilDeleteFile(local_ + kMoveSuffix, true);
    }

    bool linkRoamedFile() {
        if (!replaceLocalByLink(Handle{})) return false;
        removeLeftovers();
        return true;
    }

    // In one rename, so that the local path always holds the file or the link.
    bool replaceLocalByLink(Handle held) {
        const std::wstring link = local_ + kLinkSuffix;
        utilDeleteFile(link, true);
        if (!Seam<SymbolicLinks>::get().createFileLink(link, roaming_)) {
            log.logError(L"Failed in creating Symbolic Link with error %d, reverting all changes",
                         GetLastError());
            return false;
        }
        held.reset();
        if (!utilReplaceFile(link, local_)) {
            log.logError(L"Failed to generate backup file, deleting copied file at new location");
            utilDeleteFile(link, true);
            return false;
        }
        log.logInfo(L"Successfully created migrated zps.db to new location");
        utilDeleteFile(local_ + kBackupSuffix, true);
        return true;
    }

    bool linkMissingFile() {
        if (!Seam<SymbolicLinks>::get().createFileLink(local_, roaming_)) {
            log.logError(L"Failed in creating Symbolic Link with error %d, returning original path",
                         GetLastError());
            return false;
        }
        removeLeftovers();
        return true;
    }

    // Once the link is in place.
    void removeLeftovers() {
        utilDeleteFile(local_ + kLinkSuffix, true);
        utilDeleteFile(roaming_ + kCopySuffix, true);
        utilDeleteFile(local_ + kMoveSuffix, true);
    }

    const std::wstring local_;
    const std::wstring roaming_;
};

std::optional<std::wstring> migrateDbToRoaming(const std::wstring& local) {
    const ScopedLock lock{moveLock};
    const auto roaming = prepareRoamingPath();
    if (!roaming || !RoamingMove{local, *roaming}.run()) return std::nullopt;
    return roaming;
}

}  // namespace

bool isUserSpecificIdentityEnabled() {
    return readRegistryValue(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvex\\Identity\\UserSpecificIdentity",
                             L"Enabled") == L"1";
}

std::optional<std::wstring> getDefaultPrefsFilePath(bool userSpecific) {
    const auto data = utilGetLocalAppDataPath();
    if (!data) {
        log.logError(L"failed to get user specific Folder path ...");
        return std::nullopt;
    }
    const std::wstring local = *data + kFolder + kFileName;
    if (!userSpecific) return local;

    const auto roaming = migrateDbToRoaming(local);
    if (!roaming) log.logError(L"Failed in updating location of ZPSDb to roaming");
    return roaming.value_or(local);
}

}  // namespace k7
