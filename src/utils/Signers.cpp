#include "utils/Signers.h"

#include <windows.h>

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <span>

#include "utils/StringUtils.h"

namespace k7 {
namespace {

constexpr std::wstring_view kNameSeparator = L"{|}";

// One run of WinVerifyTrust, whose findings last as long as this does.
class Verification {
public:
    Verification(const std::wstring& path, HANDLE file) {
        file_.pcwszFilePath = path.c_str();
        file_.hFile = file;
        data_.dwUIChoice = WTD_UI_NONE;
        data_.fdwRevocationChecks = WTD_REVOKE_NONE;
        data_.dwUnionChoice = WTD_CHOICE_FILE;
        data_.pFile = &file_;
        data_.dwProvFlags = WTD_SAFER_FLAG;
        verified_ = run(WTD_STATEACTION_VERIFY) == ERROR_SUCCESS;
    }
    Verification(const Verification&) = delete;
    Verification& operator=(const Verification&) = delete;
    ~Verification() { run(WTD_STATEACTION_CLOSE); }

    const CRYPT_PROVIDER_SGNR* trustedSigner() const {
        auto* provider = verified_ ? WTHelperProvDataFromStateData(data_.hWVTStateData) : nullptr;
        auto* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (!signer || !signer->pChainContext) return nullptr;
        // Wine's WinVerifyTrust lets these two pass.
        constexpr DWORD kNoTrustedRoot = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN;
        return (signer->pChainContext->TrustStatus.dwErrorStatus & kNoTrustedRoot) ? nullptr
                                                                                   : signer;
    }

private:
    LONG run(DWORD stateAction) {
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        data_.dwStateAction = stateAction;
        return WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data_);
    }

    WINTRUST_FILE_INFO file_{.cbStruct = sizeof file_};
    WINTRUST_DATA data_{.cbStruct = sizeof data_};
    bool verified_ = false;
};

bool isMakersName(std::wstring_view name) {
    std::wstring plain = StringUtils::toLower(name);
    std::erase_if(plain, [](wchar_t c) { return c == L',' || c == L'.'; });
    return plain == L"orvex systems incorporated" || plain == L"orvex systems inc";
}

}  // namespace

std::wstring getSignerNamesOfFile(const std::wstring& path) {
    return getSignerNamesOfFile(path, nullptr);
}

std::wstring getSignerNamesOfFile(const std::wstring& path, HANDLE file) {
    const Verification verification{path, file};
    const CRYPT_PROVIDER_SGNR* signer = verification.trustedSigner();
    if (!signer) return {};
    StringList names;
    for (const CRYPT_PROVIDER_CERT& link : std::span{signer->pasCertChain, signer->csCertChain}) {
        std::wstring name = getCertificateDisplayName(link.pCert);
        // Such a name would read as two, of which one could be the maker's.
        if (name.find(kNameSeparator) != name.npos) return {};
        // A signer without a name would leave an authority's name first, read as the signer's.
        if (name.empty() && names.empty()) return {};
        if (!name.empty()) names.push_back(std::move(name));
    }
    return StringUtils::join(names, kNameSeparator);
}

bool isPublisherTheMaker(std::wstring_view names) {
    return isMakersName(names.substr(0, names.find(kNameSeparator)));
}

std::wstring getCertificateDisplayName(const CERT_CONTEXT* certificate) {
    const auto read = [&](wchar_t* buffer, DWORD size) {
        return CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer,
                                  size);
    };
    const DWORD size = read(nullptr, 0);
    if (size <= 1) return {};
    std::wstring name(size - 1, L'\0');
    read(name.data(), size);
    return name;
}

std::wstring getSHA1HexDigest(std::wstring_view text) {
    CryptoPP::SHA1 sha1;
    std::string digest;
    const CryptoPP::StringSource pipeline{
        StringUtils::wideToUTF8String(text), true,
        new CryptoPP::HashFilter{sha1, new CryptoPP::HexEncoder{new CryptoPP::StringSink{digest}}}};
    return {digest.begin(), digest.end()};
}

}  // namespace k7
