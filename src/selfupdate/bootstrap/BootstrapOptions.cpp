#include "selfupdate/bootstrap/BootstrapOptions.h"

#include <algorithm>

#include "utils/StringUtils.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"NRQStateManager"};

}  // namespace

bool passesOn(std::wstring_view key, std::span<const std::wstring_view> own) {
    std::wstring_view name = key;
    name.remove_prefix(std::min(name.find_first_not_of(L'-'), name.size()));
    name = name.substr(0, name.find(L'='));
    const bool isOwn = std::ranges::any_of(own, [&](std::wstring_view option) {
        return StringUtils::equalsIgnoringCase(name, option);
    });
    if (isOwn) {
        log.warn(L"Leaving out the self-update argument %s, an option of the library's own",
                 std::wstring{key});
    }
    return !isOwn;
}

}  // namespace k7
