// The requests to the localisation applet. Synchronous, and callable from any thread.
#pragma once

#include <string>

#include "core/OnFirstUse.h"

namespace k7 {

class ExternalGateway;

// The translation of a reference such as "$$$/OQZK/ScrimRetry", or the empty text.
std::wstring localizeString(const ExternalGateway& gateway, const std::wstring& reference);
// "en_US" when the applet does not answer.
std::wstring getLocaleForApplet(const ExternalGateway& gateway);

// The locale of the user interface, asked for once.
class LocaleString {
public:
    explicit LocaleString(const ExternalGateway& gateway) : gateway_{gateway} {}

    std::wstring get() {
        return locale_.get([&] { return getLocaleForApplet(gateway_); });
    }

private:
    const ExternalGateway& gateway_;
    OnFirstUse<std::wstring> locale_;
};

}  // namespace k7
