#include "testbed/StoreWriter.h"

#include <windows.h>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>
#include <shlobj.h>
#include <sqlite3.h>

#include <stdexcept>

#include "utils/Deployment.h"
#include "utils/Handle.h"
#include "utils/StringUtils.h"
#include "utils/hardware/MachineSignature.h"
#include "utils/xml/XmlElement.h"

namespace k7::testbed {
namespace {

using namespace CryptoPP;
using StringUtils::wideToUTF8String;

constexpr auto kSchema = R"(
    CREATE TABLE IF NOT EXISTS zps_data (domain, subDomain, key, value, PRIMARY KEY (domain, subDomain, key));
    CREATE TABLE IF NOT EXISTS zps_data_v2 (domain, subDomain, key, value, PRIMARY KEY (domain, subDomain, key));
    CREATE TABLE IF NOT EXISTS zps_meta (key PRIMARY KEY, value);
    INSERT OR IGNORE INTO zps_meta VALUES ('schema_version', '1'), ('schema_compatibility_version', '1');
    CREATE TRIGGER IF NOT EXISTS Duplicate_from_DUP_to_ZPS AFTER INSERT ON zps_data_v2 BEGIN
        INSERT OR REPLACE INTO zps_data VALUES (new.domain, new.subDomain, new.key, new.value); END;
    CREATE TRIGGER IF NOT EXISTS Delete_from_ZPS_for_DUP AFTER DELETE ON zps_data_v2 BEGIN
        DELETE FROM zps_data WHERE domain = old.domain AND subDomain = old.subDomain AND key = old.key; END;
)";

std::string setting(const wchar_t* name) {
    return wideToUTF8String(Deployment::require(name).value());
}

std::string swapped(std::string text) {
    for (size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
    return text;
}

std::string aes(const std::string& key, const std::string& plain) {
    const std::string iv = setting(L"store.iv");
    CBC_Mode<AES>::Encryption cipher{ConstBytePtr(key), key.size(), ConstBytePtr(iv)};
    std::string hex;
    StringSource{plain, true,
                 new StreamTransformationFilter{cipher, new HexEncoder{new StringSink{hex}}}};
    return hex;
}

std::string digest(HashTransformation&& hash, const std::string& text, bool upperCase) {
    std::string hex;
    StringSource{text, true, new HashFilter{hash, new HexEncoder{new StringSink{hex}, upperCase}}};
    return hex;
}

std::string keyOf(const std::string& seed) {
    char name[257] = {};
    DWORD size = sizeof name;
    GetUserNameA(name, &size);
    const std::string user = name;
    const std::string mixed = seed.substr(0, seed.size() / 2) + user.substr(0, user.size() / 2) +
                              seed.substr(seed.size() / 2) + user.substr(user.size() / 2);
    const std::string hash =
        digest(SHA256{}, aes(swapped(setting(L"store.keyText")), swapped(mixed)), true);
    std::string key;
    for (size_t i = 0; i < 32; ++i) key += static_cast<char>(hash[i] ^ hash[32 + i]);
    return swapped(key);
}

int collectRow(void* rows, int count, char** values, char** /*names*/) {
    std::string& row = static_cast<std::vector<std::string>*>(rows)->emplace_back();
    for (int i = 0; i < count; ++i) row.append(i ? "|" : "").append(values[i] ? values[i] : "");
    return 0;
}

}  // namespace

StoreWriter::~StoreWriter() {
    DeleteFileW(path().c_str());
}

void StoreWriter::saveProxyCredentials(const std::wstring& user,
                                       const std::wstring& password) const {
    put("QEBO", "ProxyCredentials", "ProxyUsername", wideToUTF8String(user));
    put("QEBO", "ProxyCredentials", "ProxyPassword", wideToUTF8String(password));
}

void StoreWriter::saveDeviceToken(const std::wstring& userId,
                                  const std::wstring& deviceToken) const {
    put("IVXLib", "SignInUsers", digest(Weak::MD5{}, wideToUTF8String(userId), false),
        wideToUTF8String(xmlOf(L"UserData", {{L"DeviceToken", deviceToken}})));
}

void StoreWriter::put(const std::string& domain, const std::string& subDomain,
                      const std::string& key, const std::string& value) const {
    const std::string ciphertext =
        value.empty() ? "" : encrypt(GenerateMachineSignature().text, value);
    const UniqueHandle<char*, sqlite3_free> statements{sqlite3_mprintf(
        "BEGIN IMMEDIATE; %s INSERT OR REPLACE INTO zps_data_v2 VALUES (%Q, %Q, %Q, %Q); COMMIT",
        kSchema, domain.c_str(), subDomain.c_str(), key.c_str(), ciphertext.c_str())};
    execute(statements.get());
}

std::wstring StoreWriter::path() {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::wstring{folder} + L"\\Orvex\\QEBO\\zps.db";
}

std::string StoreWriter::encrypt(const std::string& seed, const std::string& value) {
    return aes(keyOf(seed), value);
}

std::vector<std::string> StoreWriter::execute(const std::string& statements,
                                              const std::wstring& file) {
    SHCreateDirectoryExW(nullptr, file.substr(0, file.rfind(L'\\')).c_str(), nullptr);
    UniqueHandle<sqlite3*, sqlite3_close> database;
    sqlite3_open(wideToUTF8String(file).c_str(), database.put());
    sqlite3_busy_timeout(database.get(), 10'000);
    std::vector<std::string> rows;
    if (sqlite3_exec(database.get(), statements.c_str(), collectRow, &rows, nullptr) != SQLITE_OK) {
        throw std::runtime_error{sqlite3_errmsg(database.get())};
    }
    return rows;
}

}  // namespace k7::testbed
