// Who signed a file, and the digests of texts. Stateless.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

struct _CERT_CONTEXT;

namespace k7 {

// The names of the signing chain, the signer first, joined by "{|}". Empty unless the file's
// signature verifies up to a trusted root and the signer's own certificate has a name.
std::wstring getSignerNamesOfFile(const std::wstring& path);
// The same, read through that handle of the file, which its owner may hold so that the file
// checked stays the one at the path.
std::wstring getSignerNamesOfFile(const std::wstring& path, HANDLE file);
// Whether the first of them, the signer's own, is the maker's, case, commas and full stops aside.
// An authority above the signer may bear any name: it says nothing of who signed.
bool isPublisherTheMaker(std::wstring_view names);
std::wstring getCertificateDisplayName(const _CERT_CONTEXT* certificate);

// Of the text's UTF-8 form, in upper case.
std::wstring getSHA1HexDigest(std::wstring_view text);

}  // namespace k7
