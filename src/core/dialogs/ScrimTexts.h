#pragma once

#include <string>

namespace k7 {

class ExternalGateway;

// The standard texts of the network and sign-in scrims, translated.
struct ScrimTexts {
    std::wstring noInternetText;
    std::wstring unreachableText;
    std::wstring unreachableTextShort;
    std::wstring retryText;
    std::wstring continueText;

    static ScrimTexts load(const ExternalGateway& gateway);
};

}  // namespace k7
