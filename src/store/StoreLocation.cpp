#include "store/StoreLocation.h"

#include <algorithm>

#include "store/StoreFiles.h"
#include "store/SymbolicLinks.h"
#include "utils/log/KweLogger.h"
#include "utils/threads/LockObject.h"

namespace k7 {
namespace {

using namespace StoreFiles;

const KweLog log{L"ZPS"};

constexpr auto kFolder = L"\\Orvex\\QEBO";
constexpr auto kFileName = L"\\zps.db";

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

bool replaceByLink(const std::wstring& local, const std::wstring& roaming) {
    const auto backup = utilCreateBackupFile(local);
    if (!backup) {
        log.logError(L"Failed to generate backup file, deleting copied file at new location");
        return false;
    }
    if (!Seam<SymbolicLinks>::get().createFileLink(local, roaming)) {
        log.logError(L"Failed in creating Symbolic Link with error %d, reverting all changes",
                     GetLastError());
        utilRestoreBackupFile(*backup, local);
        return false;
    }
    log.logInfo(L"Successfully created migrated zps.db to new location");
    utilDeleteFile(*backup, true);
    return true;
}

bool moveExistingFile(const std::wstring& local, const std::wstring& roaming) {
    const DWORD attributes = Seam<SymbolicLinks>::get().attributesOf(local);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        log.logError(L"Unable to get file attributes of ZPS.db as USF, Error %d", GetLastError());
        return false;
    }
    // Windows marks a new link for archiving, like any new file.
    if ((attributes & ~FILE_ATTRIBUTE_ARCHIVE) == FILE_ATTRIBUTE_REPARSE_POINT) return true;

    // A file that has roamed here from another machine wins.
    if (utilFileExists(roaming)) return replaceByLink(local, roaming);

    if (!utilCopySrcFileToDstFile(local, roaming)) {
        log.logError(L"Error occured while moving file to Roaming location");
        return false;
    }
    if (replaceByLink(local, roaming)) return true;
    utilDeleteFile(roaming, true);
    return false;
}

bool linkMissingFile(const std::wstring& local, const std::wstring& roaming) {
    if (const auto folder = utilRemoveFileSpec(local)) utilCreateDirectoryPath(*folder);
    if (Seam<SymbolicLinks>::get().createFileLink(local, roaming)) return true;
    log.logError(L"Failed in creating Symbolic Link with error %d, returning original path",
                 GetLastError());
    return false;
}

std::optional<std::wstring> migrateDbToRoaming(const std::wstring& local) {
    const ScopedLock lock{moveLock};
    const auto roaming = prepareRoamingPath();
    if (!roaming) return std::nullopt;
    const bool moved = utilFileExists(local) ? moveExistingFile(local, *roaming)
                                             : linkMissingFile(local, *roaming);
    return moved ? roaming : std::nullopt;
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
