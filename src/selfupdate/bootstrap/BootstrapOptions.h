// The options of the bootstrap program's command lines that a message may not set. Stateless.
#pragma once

#include <span>
#include <string_view>

namespace k7 {

// Whether a "DoSelfUpdate" argument of this name may go on a command line of the bootstrap program
// on which the library itself sets the options `own`. The program may read a repeated option's
// second value in place of the library's (a package folder that every user can write, say, on the
// service's command line), so a key that names one is left out, and logged. The name is read as
// the program reads it: after its dashes, up to its "=", in any case.
bool passesOn(std::wstring_view key, std::span<const std::wstring_view> own);

}  // namespace k7
