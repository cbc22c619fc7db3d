#pragma once

#include "download/packages/ValidatorBase.h"

namespace k7 {

// Validation data whose digests are MD5.
class MD5Validator final : public ValidatorBase {
public:
    static constexpr std::wstring_view kAlgorithm = L"TYPE1";

private:
    std::wstring_view algorithm() const override { return kAlgorithm; }
    std::string getSignatureOfData(std::string_view bytes) const override;
};

}  // namespace k7
