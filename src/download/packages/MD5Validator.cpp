#include "download/packages/MD5Validator.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

namespace k7 {

std::string MD5Validator::getSignatureOfData(std::string_view bytes) const {
    CryptoPP::Weak::MD5 md5;
    std::string digest(md5.DIGESTSIZE, '\0');
    md5.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                        reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    return digest;
}

}  // namespace k7
