/*
 * Checks the path, file and folder helpers of FileUtils, and CheckedDataFile, against files on
 * disk. The path tests work on strings alone; the others share a fixture with a folder, a path in
 * it that does not exist yet, and a captured log. They mostly arrange and inspect the disk with
 * the testbed's own functions, so that a helper is not judged by its counterpart.
 */
#include <windows.h>

#include <gmock/gmock.h>

#include "testbed/Files.h"
#include "testbed/Tools.h"
#include "tests/support/CapturedLog.h"
#include "utils/CheckedDataFile.h"
#include "utils/FileUtils.h"
#include "utils/Handle.h"

namespace k7 {
namespace {

using namespace FileUtils;
using namespace testbed;
using testing::ElementsAre;
using testing::EndsWith;
using testing::UnorderedElementsAre;

// Share mode 0 keeps others from opening or deleting the file for as long as the handle lives.
Handle lockFile(const std::wstring& path) {
    return Handle{CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
}

void makeReadOnly(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
}

TEST(Paths, AreJoinedAndCut) {
    EXPECT_EQ(appendPath(L"C:\\a\\", L"\\b"), L"C:\\a\\b");
    EXPECT_EQ(appendPath(L"C:\\a", L""), L"");
    EXPECT_EQ(appendPath(L"", L"b"), L"");
    // 4 characters, a backslash and 255 more make 260, which leaves no room in MAX_PATH for the
    // terminator. Too long a path comes back empty, not cut.
    EXPECT_EQ(appendPath(L"C:\\a", std::wstring(255, L'b')), L"");
    EXPECT_EQ(appendPath(std::wstring(300, L'a'), L"b"), L"");
    // The same path, cut two ways: removeFileSpec drops the closing backslash together with the
    // last name, getParentDirectory only what follows the last backslash, which here is nothing.
    EXPECT_EQ(removeFileSpec(L"C:\\a\\b\\"), L"C:\\a");
    EXPECT_EQ(getParentDirectory(L"C:\\a\\b\\"), L"C:\\a\\b");
    EXPECT_EQ(getParentDirectory(L"C:\\"), L"");
    EXPECT_EQ(replaceExtension(L"C:\\a.b\\file", L".txt"), L"C:\\a.txt");
    EXPECT_EQ(replaceExtension(L"file", L".txt"), L"file.txt");
}

TEST(Paths, OfTheMakersFoldersLieBelowTheSpecialFolders) {
    EXPECT_EQ(getModuleDirectory(), L"C:\\Tessaly\\bin");
    EXPECT_EQ(getTempPath(), temporaryFolder());
    EXPECT_THAT(getLocalAppDataVendorFolder(), EndsWith(L"\\Local\\Orvex"));
    EXPECT_EQ(getFamilyProgramFolder(), L"C:\\Program Files\\Orvex\\Orvex Tessaly");
    EXPECT_EQ(getDesktopCommonFolder(),
              L"C:\\Program Files\\Common Files\\Orvex\\Orvex Desktop Common");
}

TEST(Paths, ArePlainNamesOnlyWhenTheyStayInTheirFolder) {
    // Near misses: dots inside a name climb nowhere, and a name that merely begins like a device
    // is an ordinary one.
    for (const wchar_t* name : {L"a.zip", L"a..b", L".hidden", L"console.txt", L"COM0"}) {
        EXPECT_TRUE(isPlainFileName(name)) << name;
    }
    // Windows drops a trailing blank, so that ".. " would be the parent folder. C:a is relative to
    // the current folder of a drive. A device name stays one with an extension or a blank after
    // it, and the superscript three counts as a digit in LPT names.
    for (const wchar_t* name : {L"", L".", L"..", L".. ", L"a\\b", L"a/b", L"C:a", L"a\nb", L"nul",
                                L"Com1 .txt", L"lpt\u00B3.log"}) {
        EXPECT_FALSE(isPlainFileName(name)) << name;
    }
}

class FileUtilsTest : public testing::Test {
protected:
    CapturedLog log;
    const std::wstring folder = newFolder();
    const std::wstring file = folder + L"\\file";
};

TEST_F(FileUtilsTest, WritesUtf8AndReadsItAsText) {
    // Longer than what follows, so that a write which failed to truncate would leave a tail.
    writeBytes(file, "something longer");
    ASSERT_TRUE(writeFile(file, L"\u20AC\r\nb\r"));
    EXPECT_EQ(readBytes(file), "\xE2\x82\xAC\r\nb\r");
    // Only the pair \r\n becomes \n on reading; the lone \r at the end stays.
    EXPECT_EQ(readFileUTF8(file), L"\u20AC\nb\r");

    writeBytes(file, "\xEF\xBB\xBF" + std::string(200'000, 'a'));
    // Compared by hand, since EXPECT_EQ would print both long texts on failure.
    EXPECT_TRUE(readFileUTF8(file) == std::wstring(200'000, L'a'));
    ASSERT_TRUE(writeFile(file, L""));
    EXPECT_EQ(readFileUTF8(file), L"");

    // A missing file gives no value, which sets it apart from the empty one above.
    EXPECT_EQ(readFileUTF8(folder + L"\\missing"), std::nullopt);
    EXPECT_FALSE(writeFile(folder + L"\\missing\\file", L"a"));
    EXPECT_TRUE(log.logged(L"Failed to create file at path"));
}

TEST_F(FileUtilsTest, CreatesAndListsFolders) {
    // Makes the folder between as well. The last one is named like a match, yet the listings below
    // must leave it out, since it is no file.
    ASSERT_TRUE(createDirectory(folder + L"\\a\\b.xml"));
    for (const wchar_t* name :
         {L"\\1.xml", L"\\.xml", L"\\2.XML", L"\\3xml", L"\\a\\b.xml\\4.xml"}) {
        ASSERT_TRUE(writeFile(folder + name, L"x"));
    }
    // The extension may come with or without its dot. It must match in case, follow a dot and have
    // a name before it, so 2.XML, 3xml and .xml are all left out.
    EXPECT_THAT(listDirectory(folder, L"xml", false), ElementsAre(folder + L"\\1.xml"));
    EXPECT_THAT(listDirectory(folder, L".xml", true),
                UnorderedElementsAre(folder + L"\\1.xml", folder + L"\\a\\b.xml\\4.xml"));
    // A folder that exists already counts as success, a file in its place does not.
    EXPECT_TRUE(createDirectory(folder));
    EXPECT_FALSE(createDirectory(folder + L"\\1.xml"));
}

TEST_F(FileUtilsTest, DeletesAReadOnlyFileOnlyByForce) {
    writeBytes(file, "x");
    makeReadOnly(file);
    EXPECT_FALSE(deleteFile(file, false));
    EXPECT_TRUE(deleteFile(file, true));
    EXPECT_FALSE(exists(file));
    // Deleting what is already gone succeeds, even without force.
    EXPECT_TRUE(deleteFile(file, false));
}

TEST_F(FileUtilsTest, ListsWhatADeletionLeftBehind) {
    writeBytes(file, "x");
    writeBytes(folder + L"\\below\\guarded", "x");
    makeReadOnly(folder + L"\\below\\guarded");
    // Of the two obstacles only this one withstands force: the read-only file goes, and its folder
    // with it.
    Handle lock = lockFile(file);

    StringList failures;
    EXPECT_FALSE(deleteDirectory(folder, failures, {.recursive = true, .force = true}));
    // The locked file comes first, then the folder that could not be removed because of it. The
    // read-only file must not appear.
    EXPECT_THAT(failures, ElementsAre(file, L"RemoveDirectoryFailed:" + folder));
    EXPECT_FALSE(deleteFileForce(file));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});

    lock.reset();
    EXPECT_TRUE(deleteDirectoryRecursive(folder));
    EXPECT_FALSE(deleteDirectoryRecursive(folder));
}

TEST_F(FileUtilsTest, DoesNotDeleteThroughALink) {
    writeBytes(file, "x");
    // The link leads back to the test's folder, so a deletion that followed it would take the file
    // as well.
    runNative("mkdir doomed && ln -s .. doomed/link", folder);
    deleteDirectoryRecursive(folder + L"\\doomed");
    EXPECT_TRUE(exists(file));
}

TEST_F(FileUtilsTest, RenamesOverTheTargetAndTriesARepairWhenDenied) {
    const std::wstring target = folder + L"\\target";
    writeBytes(file, "new");
    writeBytes(target, "old");
    ASSERT_TRUE(renameWithPermissionRepair(file, target, false));
    EXPECT_EQ(readBytes(target), "new");

    // No file may replace a folder, whatever the rights.
    createDirectory(file);
    // The first rename moved the file away, which freed its name for a folder. The log line shows
    // that a second attempt was made.
    EXPECT_FALSE(renameWithPermissionRepair(target, file, true));
    EXPECT_TRUE(log.logged(L"after setting permissions"));
    EXPECT_EQ(setFullAccessForSid(target, nullptr), DWORD{ERROR_INVALID_PARAMETER});
}

TEST_F(FileUtilsTest, KnowsSizesAbove4GiB) {
    // This is 2^32 + 5, so a size cut to 32 bits would read as 5. Truncating upwards sets the
    // length without writing the data.
    runNative("truncate -s 4294967301 file", folder);
    EXPECT_EQ(getFileSize(file), 4'294'967'301U);
    EXPECT_EQ(getFileSize(folder + L"\\missing"), std::nullopt);
}

TEST_F(FileUtilsTest, CheckedDataComesBackExactlyOrNotAtAll) {
    const std::wstring cache = folder + L"\\a\\b";
    const CheckedDataFile checked{cache, L"salt"};
    EXPECT_FALSE(checked.isValid());

    const std::wstring data = L"line\r\n\u20AC\n";
    checked.write(L"earlier");
    // The next write has to replace a read-only file.
    makeReadOnly(cache + L"\\_data");
    checked.write(data, L"cookie");
    EXPECT_EQ(checked.read(), data);
    EXPECT_EQ(readBytes(cache + L"\\_cookie"), "cookie");
    // The salt takes part in the check, so the same files read with another one give nothing.
    EXPECT_EQ(CheckedDataFile(cache, L"other").read(), L"");

    // One blank more is enough to have the data refused.
    writeBytes(cache + L"\\_data", readBytes(cache + L"\\_data") + ' ');
    EXPECT_EQ(checked.read(), L"");
    checked.write(L"");
    // Empty data is valid, though read() returns the same as for damaged data; isValid() tells the
    // two apart.
    EXPECT_TRUE(checked.isValid());
    checked.write(data);
    removeAll(cache + L"\\_metadata");
    EXPECT_EQ(checked.read(), L"");
    EXPECT_FALSE(checked.isValid());
}

}  // namespace
}  // namespace k7
