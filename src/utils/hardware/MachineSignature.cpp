#include "utils/hardware/MachineSignature.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <algorithm>
#include <cwctype>
#include <random>

#include "utils/StringUtils.h"
#include "utils/hardware/Hardware.h"
#include "utils/threads/Clock.h"

namespace k7 {
namespace {

constexpr size_t kSignatureLength = 32;
constexpr size_t kLongestMacText = 20;
constexpr auto kEmpty = "empty";

std::string toAnsi(std::wstring_view text) {
    const auto convert = [&](char* buffer, size_t size) {
        return WideCharToMultiByte(CP_ACP, 0, text.data(), text.size(), buffer, size, nullptr,
                                   nullptr);
    };
    std::string converted(convert(nullptr, 0), '\0');
    convert(converted.data(), converted.size());
    return converted;
}

std::string piece(std::string_view text, size_t length) {
    std::string base64;
    utilEncodeDataInBase64(signatureDigest(text), base64);
    return base64.substr(0, length);
}

std::string randomSignature() {
    std::minstd_rand generator{static_cast<uint32_t>(secondsSinceEpoch())};
    std::string text = "F000";
    while (text.size() < kSignatureLength) text += static_cast<char>('0' + generator() % 10);
    return text;
}

std::string macTextOf(std::wstring_view address) {
    std::string digits;
    for (const wchar_t character : StringUtils::toLower(address.substr(0, kLongestMacText))) {
        if (std::iswxdigit(character)) digits += static_cast<char>(character);
    }
    return digits;
}

// Reads the texts of one signature, and remembers how WMI fared.
class SignatureReader {
public:
    MachineSignature read() {
        const std::string board = serialNumberOf(L"Win32_BaseBoard");
        if (!connected_) return {randomSignature()};
        const std::string text = "8000" + adapterPieces() + piece(board, 4) +
                                 piece(serialNumberOf(L"Win32_BIOS"), 8) +
                                 piece(processorName(), 4);
        return {connected_ ? text : randomSignature(), answered_};
    }

private:
    std::vector<StringMap> query(const std::wstring& className, const StringList& properties) {
        WmiAnswer answer = hardware_.queryWmi(className, properties);
        if (answer.failure) {
            answered_ = false;
            if (answer.failure->step != WmiFailure::Step::Query) connected_ = false;
        }
        return std::move(answer.objects);
    }

    std::string firstValueOf(const std::wstring& className, const std::wstring& property) {
        const auto objects = query(className, {property});
        return objects.empty() ? "" : toAnsi(valueIn(objects.front(), property));
    }

    std::string serialNumberOf(const std::wstring& className) {
        const std::string serial = firstValueOf(className, L"SerialNumber");
        return serial.empty() || serial == " " ? kEmpty : serial;
    }

    std::string processorName() {
        const auto brand = hardware_.processorBrand();
        const std::string name = brand ? *brand : firstValueOf(L"Win32_Processor", L"Name");
        const size_t start = name.find_first_not_of(' ');
        return start == name.npos ? kEmpty : name.substr(start);
    }

    std::string adapterPieces() {
        const auto adapters = hardware_.pciNetworkAdapters();
        if (adapters.empty()) return piece("none", 8) + piece("none", 4);

        const PciAdapter& chosen =
            *std::ranges::min_element(adapters, {}, [](const PciAdapter& one) {
                return std::pair{one.busNumber, one.address};
            });
        // The interface table knows an adapter only by its description.
        const bool isUnique =
            std::ranges::count(adapters, chosen.description, &PciAdapter::description) == 1;
        const auto fromTable = isUnique ? macFromInterfaceTable(chosen) : std::nullopt;
        std::string mac = fromTable ? *fromTable : macFromWmi(chosen);
        if (mac.empty()) mac = chosen.disabled ? "disabled" : kEmpty;
        return piece(mac, 8) + piece(toAnsi(chosen.hardwareId), 4);
    }

    std::optional<std::string> macFromInterfaceTable(const PciAdapter& adapter) {
        for (const auto& [description, address] : hardware_.ethernetInterfaces()) {
            if (description != adapter.description) continue;
            std::string digits;
            for (const char byte : address) digits += StringUtils::byteToHex(byte);
            return macTextOf(StringUtils::UTF8StringToWide(digits));
        }
        return std::nullopt;
    }

    std::string macFromWmi(const PciAdapter& adapter) {
        constexpr auto kId = L"PNPDeviceID";
        constexpr auto kProblem = L"ConfigManagerErrorCode";
        constexpr auto kAddress = L"MACAddress";
        constexpr auto kDisabled = L"22";
        for (const StringMap& object : query(L"Win32_NetworkAdapter", {kId, kProblem, kAddress})) {
            const std::wstring id = valueIn(object, kId);
            if (!id.starts_with(L"PCI\\") || id != adapter.instanceId) continue;
            return valueIn(object, kProblem) == kDisabled ? ""
                                                          : macTextOf(valueIn(object, kAddress));
        }
        return {};
    }

    Hardware& hardware_ = Seam<Hardware>::get();
    bool connected_ = true;
    bool answered_ = true;
};

}  // namespace

MachineSignature GenerateMachineSignature() {
    return SignatureReader{}.read();
}

std::string signatureDigest(std::string_view bytes) {
    using CryptoPP::word32;
    using CryptoPP::Weak::MD5;
    constexpr size_t kBlockWords = MD5::BLOCKSIZE / 4;

    // The message, its end mark and two words of length, in whole blocks.
    const std::string marked = std::string{bytes} + '\x80';
    std::vector<word32> words(((bytes.size() + 8) / MD5::BLOCKSIZE + 1) * kBlockWords);
    for (size_t at = 0; at < marked.size(); ++at) {
        words[at / 4] |= word32{static_cast<uint8_t>(marked[at])} << (24 - 8 * (at % 4));
    }
    words.end()[-2] = bytes.size() << 3;
    words.end()[-1] = bytes.size() >> 29;

    word32 state[4];
    MD5::InitState(state);
    for (size_t at = 0; at < words.size(); at += kBlockWords) MD5::Transform(state, &words[at]);

    std::string digest;
    for (const word32 word : state) {
        for (const int shift : {24, 16, 8, 0}) digest += static_cast<char>(word >> shift);
    }
    return digest;
}

}  // namespace k7
