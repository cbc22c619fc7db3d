#include "utils/log/LogFormat.h"

#include "utils/StringUtils.h"
#include "utils/log/Secrets.h"

namespace k7::logging {

TextArgument::TextArgument(const wchar_t* text, bool /*narrow*/, Secrets secrets)
    : pointer_{text ? text : L""} {
    if (text && secrets == Secrets::Mask && mayHoldSecrets(text)) {
        wide_ = maskSecrets(text);
        pointer_ = wide_.c_str();
    }
}

TextArgument::TextArgument(std::wstring_view text, bool /*narrow*/, Secrets secrets)
    : wide_{secrets == Secrets::Mask ? maskSecrets(text) : std::wstring{text}},
      pointer_{wide_.c_str()} {}

TextArgument::TextArgument(const char* text, bool narrow, Secrets secrets)
    : TextArgument{std::string_view{text ? text : ""}, narrow, secrets} {}

TextArgument::TextArgument(std::string_view text, bool narrow, Secrets secrets)
    : TextArgument{StringUtils::UTF8StringToWide(text), false, secrets} {
    if (narrow) {
        narrow_ = StringUtils::wideToUTF8String(wide_);
        pointer_ = narrow_.c_str();
    }
}

TextArgument::~TextArgument() = default;

}  // namespace k7::logging
