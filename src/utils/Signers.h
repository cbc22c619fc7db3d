// Who signed a file, and the digests of texts. Stateless.
#pragma once

#include <string>
#include <string_view>

struct _CERT_CONTEXT;

namespace k7 {

// The names of the signing chain, the signer first, joined by "{|}". Empty unless the file's
// signature verifies up to a trusted root.
std::wstring getSignerNamesOfFile(const std::wstring& path);
// Whether one whole name among them is the maker's, case, commas and full stops aside.
bool isPublisherTheMaker(std::wstring_view names);
std::wstring getCertificateDisplayName(const _CERT_CONTEXT* certificate);

// Of the text's UTF-8 form, in upper case.
std::wstring getSHA1HexDigest(std::wstring_view text);

}  // namespace k7
