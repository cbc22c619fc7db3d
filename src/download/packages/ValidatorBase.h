#pragma once

#include <memory>

#include "utils/Types.h"

namespace k7 {

class XMLParser;

// The digests of a file's segments, as its validation data gives them. Once it is loaded, any
// thread may check with it.
class ValidatorBase {
public:
    virtual ~ValidatorBase() = default;

    bool initFromXml(const XMLParser& data);
    // Takes the digests from the file, and saves them as its validation data.
    bool generateValidationData(const std::wstring& file, const std::wstring& output,
                                uint32_t segmentSize);

    // The first segment has the index 0.
    bool validateSegment(std::string_view bytes, uint32_t index) const;
    bool validateFile(const std::wstring& file) const;

    uint32_t getSegmentSize() const { return segmentSize_; }
    uint64_t getTotalSize() const;

private:
    virtual std::wstring_view algorithm() const = 0;
    virtual std::string getSignatureOfData(std::string_view bytes) const = 0;

    std::wstring getSignatureString(std::string_view bytes) const;
    bool writeValidationXml(const std::wstring& output) const;

    uint32_t segmentSize_ = 0;
    uint32_t lastSegmentSize_ = 0;
    std::map<uint32_t, std::wstring> digests_;
};

// These answer null for an unknown algorithm, and for validation data that does not add up.
namespace ValidatorFactory {

std::unique_ptr<ValidatorBase> createValidator(const std::wstring& validationFile);
std::unique_ptr<ValidatorBase> createValidatorOfType(std::wstring_view type);

}  // namespace ValidatorFactory
}  // namespace k7
