// Signatures and archives made by independent tools, which run outside Wine in the same sandbox.
// Each takes a fraction of a second, and throws when the tool fails.
#pragma once

#include <map>
#include <string>

namespace k7::testbed {

enum class Signer {
    // "Orvex Systems, Inc.", below an intermediate and the trusted root.
    Maker,
    // Trusted too, but another company, whose name contains the maker's.
    LookAlike,
    // The maker's name, below a root that nobody trusts.
    Untrusted,
    // Trusted, with a name that holds the joiner of the names of a chain, and then the maker's.
    Joined,
    // Trusted, another company, below a certificate authority that bears the maker's name.
    BelowMakersName,
    // The same, with no name of its own.
    NamelessBelowMakersName,
};

// The bytes of an executable with an Authenticode signature.
std::string signedExecutable(std::string_view executable, Signer signer = Signer::Maker);
// The same for a stand-in program, such as "TessalySet-Up.exe".
std::string signedStandIn(const std::wstring& name, Signer signer = Signer::Maker);

// The bytes of a ZIP archive of these files, by names such as "folder/file.txt". A name that ends
// in "/" is a folder. `options` go to zip.
std::string zipOf(const std::map<std::wstring, std::string>& files,
                  const std::string& options = {});

// Runs a shell command in the given folder.
void runNative(const std::string& command, const std::wstring& folder);

}  // namespace k7::testbed
