#include <gmock/gmock.h>

#include "testbed/Files.h"
#include "testbed/Tools.h"
#include "utils/Handle.h"
#include "utils/Signers.h"

namespace k7 {
namespace {

using namespace testbed;

std::wstring signersOf(const std::string& executable) {
    const std::wstring path = newFolder() + L"\\program.exe";
    writeBytes(path, executable);
    return getSignerNamesOfFile(path);
}

TEST(Signers, AreNamedFromTheSignerToTheRoot) {
    const std::wstring names = signersOf(signedStandIn(L"Probe.exe"));
    EXPECT_EQ(names, L"Orvex Systems, Inc.{|}Test Bed Code Signing{|}Test Bed Root");
    EXPECT_TRUE(isPublisherTheMaker(names));
}

TEST(Signers, AreNoneForAnUnsignedChangedOrUntrustedFile) {
    std::string changed = signedStandIn(L"Probe.exe");
    changed[changed.size() / 2] ^= 1;
    EXPECT_EQ(signersOf(changed), L"");
    EXPECT_EQ(signersOf(signedStandIn(L"Probe.exe", Signer::Untrusted)), L"");
    EXPECT_EQ(getSignerNamesOfFile(L"C:\\Tessaly\\bin\\standins\\Probe.exe"), L"");
    EXPECT_EQ(getSignerNamesOfFile(L"C:\\missing.exe"), L"");
}

TEST(Signers, MustCarryTheMakersWholeName) {
    const std::wstring lookAlike = signersOf(signedStandIn(L"Probe.exe", Signer::LookAlike));
    EXPECT_NE(lookAlike, L"");
    EXPECT_FALSE(isPublisherTheMaker(lookAlike));
    EXPECT_EQ(signersOf(signedStandIn(L"Probe.exe", Signer::Joined)), L"")
        << "a name must not read as two";
    EXPECT_FALSE(isPublisherTheMaker(L"Orvex Systems Incubator"));
    EXPECT_FALSE(isPublisherTheMaker(L""));
    EXPECT_TRUE(isPublisherTheMaker(L"ORVEX SYSTEMS INCORPORATED.{|}Other"));
}

// An authority may be named for anyone: only the signer's own certificate says who signed.
TEST(Signers, AreTheMakerOnlyWhenTheSignerItselfIs) {
    const std::wstring tenant = signersOf(signedStandIn(L"Probe.exe", Signer::BelowMakersName));
    EXPECT_EQ(tenant, L"Tenant Software Ltd.{|}Orvex Systems, Inc.{|}Test Bed Root");
    EXPECT_FALSE(isPublisherTheMaker(tenant));
    EXPECT_EQ(signersOf(signedStandIn(L"Probe.exe", Signer::NamelessBelowMakersName)), L"")
        << "else the authority's name would stand first";
    EXPECT_FALSE(isPublisherTheMaker(L"Other{|}ORVEX SYSTEMS INCORPORATED."));
}

// So that the file checked can be held, and stay the one at the path.
TEST(Signers, AreReadThroughTheHandleWhenOneIsGiven) {
    const std::wstring folder = newFolder();
    const std::wstring signedFile = folder + L"\\signed.exe";
    const std::wstring unsignedFile = folder + L"\\unsigned.exe";
    writeBytes(signedFile, signedStandIn(L"Probe.exe"));
    writeBytes(unsignedFile, readBytes(L"C:\\Tessaly\\bin\\standins\\Probe.exe"));
    const auto open = [](const std::wstring& path) {
        return Handle{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr)};
    };
    EXPECT_EQ(getSignerNamesOfFile(signedFile, open(unsignedFile).get()), L"");
    EXPECT_TRUE(isPublisherTheMaker(getSignerNamesOfFile(unsignedFile, open(signedFile).get())));
}

TEST(Digests, AreOfTheUtf8Form) {
    EXPECT_EQ(getSHA1HexDigest(L""), L"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(getSHA1HexDigest(L"\u20AC"), L"83FC867A6EA7BF1CA105AEC9A1B81234E0AEC40E");
}

}  // namespace
}  // namespace k7
