/*
 * Checks the addresses and versions read from a version document. Both addresses combine a part of
 * an application's entry with the secure base address, but by different rules, and whatever cannot
 * be worked out comes back as an empty text.
 */
#include <gmock/gmock.h>

#include "selfupdate/VersionDocument.h"

namespace k7 {
namespace {

// Builds a document with two applications: the manifest belongs to the first and the release notes
// to the second. Further entries go in after these two.
VersionDocument documentOf(const std::wstring& base, const std::wstring& notes,
                           const std::wstring& manifest, const std::wstring& more = {}) {
    return VersionDocument{
        L"<applications><application><name>QZNRQ</name><version>2</version><packageSets>"
        L"<packageSet><packages><package><manifestUrl>" +
        manifest +
        L"</manifestUrl></package></packages></packageSet></packageSets></application>"
        L"<application><name>Tessaly</name><version>4</version><releaseNotesUrl>" +
        notes + L"</releaseNotesUrl></application>" + more + L"<cdn><secure>" + base +
        L"</secure></cdn></applications>"};
}

TEST(VersionDocument, JoinsTheReleaseNotesAddressWithOneSlashAtEachSeam) {
    // All four combinations of slashes must give the same address. If either part is empty there
    // is no address at all, rather than half of one.
    for (const wchar_t* base : {L"https://a.test", L"https://a.test/"}) {
        for (const wchar_t* path : {L"n/1", L"/n/1/"}) {
            EXPECT_EQ(documentOf(base, path, L"").getReleaseNotesURL(),
                      L"https://a.test/n/1/ClientData.json");
        }
    }
    EXPECT_EQ(documentOf(L"", L"n", L"").getReleaseNotesURL(), L"");
    EXPECT_EQ(documentOf(L"https://a.test", L"", L"").getReleaseNotesURL(), L"");
}

// Unlike the release notes, the manifest is joined without tidying, so two slashes stay two. An
// absolute address ignores the base.
TEST(VersionDocument, PutsTheBaseBeforeARelativeManifestAsItStands) {
    EXPECT_EQ(documentOf(L"https://a.test/", L"", L"/m.xml").getBootstrapManifestURL(),
              L"https://a.test//m.xml");
    EXPECT_EQ(documentOf(L"https://a.test", L"", L"https://b.test/m").getBootstrapManifestURL(),
              L"https://b.test/m");
}

TEST(VersionDocument, AThirdEntryRulesOutThePackageButNotTheCheck) {
    const VersionDocument document =
        documentOf(L"https://a.test", L"", L"/m.xml",
                   L"<application><name>Tessaly</name><version>5</version></application>");
    // Three entries yield no manifest, yet the version is still read, from the first entry of that
    // name: 4 and not 5.
    EXPECT_EQ(document.getBootstrapManifestURL(), L"");
    EXPECT_EQ(document.getPackageVersion(), L"4");
    EXPECT_EQ(VersionDocument{L"not XML"}.getApplicationXml(), L"");
}

}  // namespace
}  // namespace k7
