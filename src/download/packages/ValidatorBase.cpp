#include "download/packages/ValidatorBase.h"

#include <algorithm>

#include "download/packages/MD5Validator.h"
#include "download/packages/PositiveNumber.h"
#include "utils/FileUtils.h"
#include "utils/threads/Wait.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

std::wstring hashToHex(std::string_view digest) {
    constexpr std::wstring_view kDigits = L"0123456789abcdef";
    std::wstring text;
    for (const unsigned char byte : digest) text += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    return text;
}

// Hands each segment and its index to `visit`. False when that does, when the file cannot be read,
// and when the calling thread is stopping.
template <typename Visit>
bool forEachSegment(const std::wstring& path, uint32_t segmentSize, Visit visit) {
    const Handle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    LARGE_INTEGER size;
    if (!file || segmentSize == 0 || !GetFileSizeEx(file.get(), &size)) return false;
    std::string buffer(std::min<uint64_t>(segmentSize, size.QuadPart), '\0');
    for (uint32_t index = 0; !isStopping(); ++index) {
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer.data(), buffer.size(), &count, nullptr)) break;
        if (count == 0) return true;
        if (!visit(std::string_view{buffer.data(), count}, index)) break;
    }
    return false;
}

}  // namespace

bool ValidatorBase::initFromXml(const XMLParser& data) {
    const auto number = [&](const wchar_t* query) {
        return positiveNumber<uint32_t>(data.valueOf(query));
    };
    segmentSize_ = number(L"//validationInfo/segmentSize");
    lastSegmentSize_ = number(L"//validationInfo/lastSegmentSize");
    const XMLNodeList segments = data.getNodeListForXQuery(L"//validationInfo/segments/segment");
    if (lastSegmentSize_ == 0 || lastSegmentSize_ > segmentSize_ || segments.empty() ||
        segments.size() != number(L"//validationInfo/segmentCount")) {
        return false;
    }
    digests_.clear();
    for (const XMLNode& segment : segments) {
        const auto ordinal = positiveNumber<uint32_t>(segment.attribute(L"segmentNumber"));
        if (ordinal != 0) digests_[ordinal - 1] = segment.text();
    }
    return true;
}

bool ValidatorBase::generateValidationData(const std::wstring& file, const std::wstring& output,
                                           uint32_t segmentSize) {
    segmentSize_ = segmentSize;
    digests_.clear();
    const auto remember = [&](std::string_view bytes, uint32_t index) {
        digests_[index] = getSignatureString(bytes);
        lastSegmentSize_ = bytes.size();
        return true;
    };
    return forEachSegment(file, segmentSize, remember) && writeValidationXml(output);
}

bool ValidatorBase::validateSegment(std::string_view bytes, uint32_t index) const {
    const auto digest = digests_.find(index);
    return digest != digests_.end() && digest->second == getSignatureString(bytes);
}

bool ValidatorBase::validateFile(const std::wstring& file) const {
    return FileUtils::getFileSize(file) == getTotalSize() &&
           forEachSegment(file, segmentSize_, [&](std::string_view bytes, uint32_t index) {
               return validateSegment(bytes, index);
           });
}

uint64_t ValidatorBase::getTotalSize() const {
    return digests_.empty() ? 0 : uint64_t{digests_.size() - 1} * segmentSize_ + lastSegmentSize_;
}

std::wstring ValidatorBase::getSignatureString(std::string_view bytes) const {
    return hashToHex(getSignatureOfData(bytes));
}

bool ValidatorBase::writeValidationXml(const std::wstring& output) const {
    XmlElement segments{L"segments"};
    for (const auto& [index, digest] : digests_) {
        segments.add(XmlElement{L"segment", digest}.attribute(L"segmentNumber", index + 1));
    }
    return FileUtils::writeFile(output,
                                xmlOf(L"validationInfo", {{L"segmentSize", segmentSize_},
                                                          {L"version", L"1.0"},
                                                          {L"algorithm", algorithm()},
                                                          {L"segmentCount", digests_.size()},
                                                          {L"lastSegmentSize", lastSegmentSize_},
                                                          segments}));
}

namespace ValidatorFactory {

std::unique_ptr<ValidatorBase> createValidator(const std::wstring& validationFile) {
    XMLParser data;
    if (!data.initWithXMLPath(validationFile)) return nullptr;
    auto validator = createValidatorOfType(data.valueOf(L"//validationInfo/algorithm"));
    if (validator && !validator->initFromXml(data)) validator.reset();
    return validator;
}

std::unique_ptr<ValidatorBase> createValidatorOfType(std::wstring_view type) {
    return type == MD5Validator::kAlgorithm ? std::make_unique<MD5Validator>() : nullptr;
}

}  // namespace ValidatorFactory
}  // namespace k7
