#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace k7 {

// The constants that all the programs which share one store must agree on.
struct KeyMaterial {
    std::wstring defaultSeed;
    std::string keyText;
    std::string iv;

    // Nothing, with a log line, when a setting is missing or has the wrong length.
    static std::optional<KeyMaterial> fromDeployment();
};

enum class HashType { Sha256 = 1, Md5 = 3 };

// Encrypts and decrypts the store's values with one key, and derives such keys. The cipher is AES
// in CBC mode, and ciphertexts and digests are upper-case hexadecimal. Failures are logged.
class CryptEngine {
public:
    CryptEngine(const KeyMaterial& material, std::string key);
    CryptEngine(const CryptEngine&) = delete;
    CryptEngine& operator=(const CryptEngine&) = delete;
    ~CryptEngine();

    enum class Status {
        Ok = 0,
        Refused = 1,
        NoKey = 2,
        EmptyInput = 3,
        EncryptionFailed = 4,
        DecryptionFailed = 5
    };
    Status encrypt(std::string_view plain, std::string& out) const;
    Status decrypt(std::string_view ciphertext, std::string& out) const;

    // Nothing for the empty text.
    static std::optional<std::string> getHashStringForType(HashType type, std::string_view text);

    // 32 bytes that depend on the seed and on the Windows account of the calling thread.
    static std::optional<std::string> generateKey(const KeyMaterial& material,
                                                  std::wstring_view seed);
    static std::optional<std::string> generateDefaultKey(const KeyMaterial& material);
    static std::optional<std::string> generateUserKey(const KeyMaterial& material);

private:
    std::string key_;
    std::string iv_;
};

}  // namespace k7
