#include "store/CryptEngine.h"

#include <windows.h>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>
#include <lmcons.h>

#include "utils/Deployment.h"
#include "utils/StringUtils.h"
#include "utils/log/KweLogger.h"

namespace k7 {
namespace {

const KweLog log{L"CryptEngine"};
const KweLog storeLog{L"ZPS"};

using Cipher = CryptoPP::CBC_Mode<CryptoPP::AES>;

constexpr size_t kKeyTextLength = 24;
constexpr auto kBadKeyLength = L"No valid Key Length";

const CryptoPP::byte* bytesOf(std::string_view text) {
    return reinterpret_cast<const CryptoPP::byte*>(text.data());
}

std::string toHex(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) text += StringUtils::byteToHex(byte);
    return text;
}

std::string fromHex(std::string_view text) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    if (text.size() % 2 != 0 || text.find_first_not_of(kDigits) != text.npos) {
        throw CryptoPP::InvalidCiphertext{"not upper-case hexadecimal"};
    }
    std::string bytes;
    for (size_t at = 0; at < text.size(); at += 2) {
        bytes += static_cast<char>(kDigits.find(text[at]) * 16 + kDigits.find(text[at + 1]));
    }
    return bytes;
}

// With PKCS #7 padding.
template <typename Direction>
std::string runCipher(std::string_view key, std::string_view iv, std::string_view input) {
    Direction cipher;
    cipher.SetKeyWithIV(bytesOf(key), key.size(), bytesOf(iv), iv.size());
    std::string output;
    CryptoPP::StreamTransformationFilter filter{cipher, new CryptoPP::StringSink{output}};
    filter.PutMessageEnd(bytesOf(input), input.size());
    return output;
}

template <typename Hash>
std::string hexDigest(std::string_view text) {
    std::string digest(Hash::DIGESTSIZE, '\0');
    Hash{}.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()), bytesOf(text),
                           text.size());
    return toHex(digest);
}

// The log lines of one direction of the cipher.
struct Direction {
    LogFormat<> emptyInput;
    LogFormat<> noKey;
    LogFormat<const wchar_t*> badKey;
};

constexpr Direction kEncrypting{L"invalid arguments to cryptEngine encrypt",
                                L"key should be set before proceeding for encryption...",
                                L"While encrypting ...failed to set key  error: %s"};
constexpr Direction kDecrypting{L"invalid arguments to cryptEngine decrypt",
                                L"key should be set before proceeding for decryption...",
                                L"While decrypting ...failed to set key  error: %s"};

// Why the cipher cannot run on that input with that key, if it cannot.
std::optional<CryptEngine::Status> refusal(std::string_view input, std::string_view key,
                                           const Direction& direction) {
    using Status = CryptEngine::Status;
    if (input.empty()) {
        log.logWarn(direction.emptyInput);
        return Status::EmptyInput;
    }
    if (key.empty()) {
        log.logWarn(direction.noKey);
        return Status::NoKey;
    }
    if (key.size() % 8 != 0) {
        log.logWarn(direction.badKey, kBadKeyLength);
        return Status::Refused;
    }
    return std::nullopt;
}

std::string swapPairs(std::string bytes) {
    for (size_t at = 1; at < bytes.size(); at += 2) std::swap(bytes[at - 1], bytes[at]);
    return bytes;
}

std::wstring splice(std::wstring_view seed, std::wstring_view account) {
    const size_t seedHalf = seed.size() / 2;
    const size_t accountHalf = account.size() / 2;
    return std::wstring{seed.substr(0, seedHalf)}
        .append(account.substr(0, accountHalf))
        .append(seed.substr(seedHalf))
        .append(account.substr(accountHalf));
}

std::optional<std::wstring> accountName() {
    wchar_t name[UNLEN + 1];
    DWORD size = std::size(name);
    if (!GetUserNameW(name, &size)) return std::nullopt;
    return name;
}

// A length of 0 stands for any.
std::optional<std::string> keySetting(const wchar_t* name, size_t length = 0) {
    const std::string value =
        StringUtils::wideToUTF8String(Deployment::require(name).value_or(L""));
    if (!value.empty() && (length == 0 || value.size() == length)) return value;
    log.logError(L"The setting %s of deployment.xml is missing or has the wrong length", name);
    return std::nullopt;
}

}  // namespace

std::optional<KeyMaterial> KeyMaterial::fromDeployment() {
    const auto seed = keySetting(L"store.defaultSeed");
    const auto keyText = keySetting(L"store.keyText", kKeyTextLength);
    const auto iv = keySetting(L"store.iv", CryptoPP::AES::BLOCKSIZE);
    if (!seed || !keyText || !iv) return std::nullopt;
    return KeyMaterial{StringUtils::UTF8StringToWide(*seed), *keyText, *iv};
}

CryptEngine::CryptEngine(const KeyMaterial& material, std::string key)
    : key_{std::move(key)}, iv_{material.iv} {}

CryptEngine::~CryptEngine() {
    SecureZeroMemory(key_.data(), key_.size());
}

CryptEngine::Status CryptEngine::encrypt(std::string_view plain, std::string& out) const try {
    if (const auto refused = refusal(plain, key_, kEncrypting)) return *refused;
    out = toHex(runCipher<Cipher::Encryption>(key_, iv_, plain));
    return Status::Ok;
} catch (const CryptoPP::Exception& error) {
    log.logWarn(L"Failed to encrypt data  error: %s", "Bad encrypt " + error.GetWhat());
    return Status::EncryptionFailed;
}

CryptEngine::Status CryptEngine::decrypt(std::string_view ciphertext, std::string& out) const try {
    if (const auto refused = refusal(ciphertext, key_, kDecrypting)) return *refused;
    out = runCipher<Cipher::Decryption>(key_, iv_, fromHex(ciphertext));
    return Status::Ok;
} catch (const CryptoPP::Exception& error) {
    log.logWarn(L"Failed in error: %s", "Bad Decrypt " + error.GetWhat());
    return Status::DecryptionFailed;
}

std::optional<std::string> CryptEngine::getHashStringForType(HashType type, std::string_view text) {
    if (text.empty()) {
        log.logWarn(L"Invalid arguments to getHashStringForType");
        log.logWarn(L"While hashing ...failed to set plain string  error: %s",
                    L"No plain text specified");
        return std::nullopt;
    }
    switch (type) {
        case HashType::Sha256: return hexDigest<CryptoPP::SHA256>(text);
        case HashType::Md5: return hexDigest<CryptoPP::Weak::MD5>(text);
    }
    log.logWarn(L" Unsupported Hash type to getHashStringForType");
    return std::nullopt;
}

std::optional<std::string> CryptEngine::generateKey(const KeyMaterial& material,
                                                    std::wstring_view seed) {
    const auto account = accountName();
    if (!account) {
        storeLog.logWarn(L" Failed in getting user name while generating key");
        return std::nullopt;
    }
    const std::string mixed = swapPairs(StringUtils::wideToUTF8String(splice(seed, *account)));
    std::string encrypted;
    if (CryptEngine{material, swapPairs(material.keyText)}.encrypt(mixed, encrypted) !=
        Status::Ok) {
        return std::nullopt;
    }

    // It is the digest's text that is folded, not its bytes.
    const std::string digest = hexDigest<CryptoPP::SHA256>(encrypted);
    std::string key = digest.substr(0, digest.size() / 2);
    for (size_t at = 0; at < key.size(); ++at) key[at] ^= digest[key.size() + at];
    return swapPairs(key);
}

std::optional<std::string> CryptEngine::generateDefaultKey(const KeyMaterial& material) {
    return generateKey(material, material.defaultSeed);
}

std::optional<std::string> CryptEngine::generateUserKey(const KeyMaterial& material) {
    const auto account = accountName();
    if (!account) {
        log.logError(L"Error occured while getting key from user name %d", GetLastError());
        return std::nullopt;
    }
    return generateKey(material, *account);
}

}  // namespace k7
