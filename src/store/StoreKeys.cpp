#include "store/StoreKeys.h"

#include <algorithm>

#include "store/MachineSeeds.h"
#include "utils/StringUtils.h"
#include "utils/log/KweLogger.h"

namespace k7 {
namespace {

const KweLog log{L"ZPS"};
const KweLog engineLog{L"CryptEngine"};

bool isUtf8Text(const std::string& bytes) {
    return StringUtils::wideToUTF8String(StringUtils::UTF8StringToWide(bytes)) == bytes;
}

}  // namespace

StoreKeys::StoreKeys(KeyMaterial material, UserKeys userKeys)
    : material_{std::move(material)},
      key1_{std::move(userKeys.key1)},
      key2_{std::move(userKeys.key2)},
      isKey2Dependable_{!key2_.empty()} {
    StringList serials = MachineSeeds::fixedDiskSerials();
    if (serials.empty()) log.logWarn(L"Failed in key1 generation");
    if (key1_.empty()) generateKey1(serials);
    if (key2_.empty()) generateKey2();
    if (userKeys.wereUnreadable) isKey2Dependable_ = false;
    if (!addDiskKeys(key3Seeds(serials))) log.logError(L"Failed in key3List generation");

    defaultKey_ = CryptEngine::generateDefaultKey(material_).value_or("");
    if (defaultKey_.empty()) log.logError(L"Failed in default key generation");
}

// The fixed disks are asked once more, in case they were only slow to answer.
void StoreKeys::generateKey1(StringList& serials) {
    if (serials.empty()) serials = MachineSeeds::fixedDiskSerials();
    if (serials.empty()) {
        engineLog.logWarn(L"Failed in key1 generation");
    } else {
        key1_ = CryptEngine::generateKey(material_, serials.back()).value_or("");
    }
    if (key1_.empty()) return log.logWarn(L"Failed in key1 generation");
    log.logTrace(L"key1 found");
}

void StoreKeys::generateKey2() {
    const MachineSignature signature = MachineSeeds::signature();
    key2_ = CryptEngine::generateKey(material_, StringUtils::UTF8StringToWide(signature.text))
                .value_or("");
    if (key2_.empty()) return log.logError(L"Failed in key2 generation");
    log.logTrace(L"key2 found");

    isKey2Dependable_ = signature.isRepeatable;
    if (!isKey2Dependable_) {
        log.logWarn(L"The hardware could not be read, so no record is rewritten or deleted");
    }
}

// A machine whose fixed disks tell no serial number may still have a USB disk's keys.
StringList StoreKeys::key3Seeds(const StringList& fixedDisks) {
    if (!fixedDisks.empty()) return fixedDisks;
    StringList usbDisks = MachineSeeds::usbDiskSerials();
    if (usbDisks.empty()) engineLog.logWarn(L"Failed in key3List generation");
    return usbDisks;
}

bool StoreKeys::addDiskKeys(const StringList& serials) {
    for (const std::wstring& serial : serials) {
        const auto key = CryptEngine::generateKey(material_, serial);
        if (!key) return false;
        if (std::ranges::find(key3List_, *key) != key3List_.end()) continue;
        key3List_.push_back(*key);
        log.logTrace(L"key3 found");
    }
    return !serials.empty();
}

std::optional<std::string> StoreKeys::decryptWith(const std::string& key,
                                                  std::string_view ciphertext) const {
    std::string plain;
    // One wrong key in 256 passes the padding check, and its noise would replace the stored value.
    if (CryptEngine{material_, key}.decrypt(ciphertext, plain) != CryptEngine::Status::Ok ||
        !isUtf8Text(plain)) {
        return std::nullopt;
    }
    return plain;
}

std::optional<std::string> StoreKeys::decryptCurrentValue(std::string_view ciphertext) const {
    if (!key2_.empty()) {
        if (auto plain = decryptWith(key2_, ciphertext)) {
            log.logTrace(L"decrypted using a2 in zps_getValueForKey");
            return plain;
        }
        log.logError(L"Failed to decrypt in zps_getValueForKey using Key2");
    }
    if (!defaultKey_.empty()) {
        if (auto plain = decryptWith(defaultKey_, ciphertext)) {
            log.logTrace(L"decrypted using the default key in zps_getValueForKey");
            return plain;
        }
        log.logError(L"Failed to decrypt in zps_getValueForKey using the default key");
    }
    if (key2_.empty()) log.logError(L"key2 is empty");
    return std::nullopt;
}

std::optional<std::string> StoreKeys::zrd_tryDecrypting(std::string_view ciphertext) {
    if (ciphertext.empty()) {
        log.logWarn(L"inEncryptedString passed is empty in zrd_tryDecrypting");
        return std::nullopt;
    }

    if (auto plain = tryNumberedKey(1, key1_, LogLevel::Warn, ciphertext)) return plain;
    if (auto plain = tryNumberedKey(2, key2_, LogLevel::Error, ciphertext)) return plain;
    return zrd_tryDecryptingWithUSBkeys(ciphertext);
}

std::optional<std::string> StoreKeys::tryNumberedKey(int number, const std::string& key,
                                                     LogLevel failureLevel,
                                                     std::string_view ciphertext) const {
    if (key.empty()) {
        log.logWarn(L"key%d found empty in zrd_tryDecrypting", number);
        return std::nullopt;
    }
    auto plain = decryptWith(key, ciphertext);
    if (plain) {
        log.logTrace(L"decrypted using a%d in zrd_tryDecrypting", number);
    } else {
        log.write(failureLevel, L"Failed to decrypt in zrd_tryDecrypting using Key%d", number);
    }
    return plain;
}

std::optional<std::string> StoreKeys::zrd_tryDecryptingWithUSBkeys(std::string_view ciphertext) {
    if (auto plain = zrd_tryDecryptingWithUSBkeysRange(ciphertext, 0)) return plain;
    log.logError(L"Failed in zrd_tryDecryptingWithUSBkeysRange in zrd_tryDecryptingWithUSBkeys");
    if (std::exchange(hasAskedForUsbDisks_, true)) return std::nullopt;

    const size_t firstNew = key3List_.size();
    if (!addDiskKeys(MachineSeeds::usbDiskSerials())) {
        log.logError(L"Failed in key3List generation in zrd_tryDecryptingWithUSBkeys");
        return std::nullopt;
    }
    if (key3List_.size() == firstNew) return std::nullopt;
    auto plain = zrd_tryDecryptingWithUSBkeysRange(ciphertext, firstNew);
    if (!plain) {
        log.logError(
            L"Failed in zrd_tryDecryptingWithUSBkeysRange in zrd_tryDecryptingWithUSBkeys with index=%d",
            firstNew);
    }
    return plain;
}

std::optional<std::string> StoreKeys::zrd_tryDecryptingWithUSBkeysRange(std::string_view ciphertext,
                                                                        size_t from) const {
    if (from >= key3List_.size()) {
        log.logWarn(
            L"Existing key3List size is %d or startIndex=%d is invalid in zrd_tryDecryptingWithUSBkeys",
            key3List_.size(), from);
    }
    for (size_t index = from; index < key3List_.size(); ++index) {
        if (auto plain = decryptWith(key3List_[index], ciphertext)) {
            log.logTrace(L"decrypted using u%d in zrd_tryDecryptingWithUSBkeysRange", index);
            return plain;
        }
        log.logError(L"Failed to decrypt in zrd_tryDecrypting using Key3List[%d]", index);
    }
    return std::nullopt;
}

std::optional<std::string> StoreKeys::zrd_EncryptWithMsig(std::string_view plain) const {
    std::string ciphertext;
    switch (CryptEngine{material_, key2_}.encrypt(plain, ciphertext)) {
        case CryptEngine::Status::Ok: return ciphertext;
        case CryptEngine::Status::EmptyInput:
            log.logError(L"inString paramater should not be null, failed in zrd_EncryptWithMsig ");
            break;
        case CryptEngine::Status::NoKey:
            log.logError(L"key generated from MSIG cannot be null, failed in zrd_EncryptWithMsig ");
            break;
        default: log.logError(L"failed to encrypt in zrd_EncryptWithMsig");
    }
    return std::nullopt;
}

}  // namespace k7
