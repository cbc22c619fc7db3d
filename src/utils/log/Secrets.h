#pragma once

#include <string>
#include <string_view>

namespace k7 {

constexpr const wchar_t* kMaskedSecret = L"***";

// The text with its tokens, secrets, passwords and cookies replaced by kMaskedSecret. It knows them
// by their names in XML, JSON, queries, command lines and HTTP headers, and knows bearer tokens and
// signed web tokens anywhere. Log applies it to every text that goes to the host; a secret that
// stands alone has no name to be known by, so its caller logs kMaskedSecret instead.
std::wstring maskSecrets(std::wstring_view text);

// Whether maskSecrets would change the text.
bool holdsSecrets(std::wstring_view text);

// False when maskSecrets would certainly change nothing. Cheap.
bool mayHoldSecrets(std::wstring_view text);

}  // namespace k7
