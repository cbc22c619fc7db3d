#pragma once

#include <string>
#include <vector>

namespace k7::testbed {

// Writes zps.db as the identity library does, with none of the store's own code. It makes no file
// until it is asked to write, and removes the store when destroyed. Callable from any thread.
class StoreWriter {
public:
    StoreWriter() = default;
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;
    ~StoreWriter();

    void saveProxyCredentials(const std::wstring& user, const std::wstring& password) const;
    // For the silent sign-in of the user with that id.
    void saveDeviceToken(const std::wstring& userId, const std::wstring& deviceToken) const;
    // Encrypts the value with this machine's key. The texts are UTF-8.
    void put(const std::string& domain, const std::string& subDomain, const std::string& key,
             const std::string& value) const;

    // In the local application data.
    static std::wstring path();
    // Under the key of that seed: a machine signature, a disk's serial number or the default seed.
    static std::string encrypt(const std::string& seed, const std::string& value);
    // Runs SQL, and returns each row that it yields with "|" between its columns. Throws on
    // failure.
    static std::vector<std::string> execute(const std::string& statements,
                                            const std::wstring& file = path());
};

}  // namespace k7::testbed
