#include <windows.h>

#include <gmock/gmock.h>

#include <optional>

#include "testbed/Files.h"
#include "testbed/Tools.h"
#include "tests/support/CapturedLog.h"
#include "utils/Handle.h"
#include "utils/UnzipHandler.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

using namespace testbed;

std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = bytes.find(from, at)) != bytes.npos; at += to.size()) {
        bytes.replace(at, from.size(), to);
    }
    return bytes;
}

// Writes a number of `width` bytes, the lowest first, as archives hold their numbers.
void put(std::string& bytes, size_t at, uint64_t number, int width) {
    for (int shift = 0; shift < width * 8; shift += 8) {
        bytes[at + shift / 8] = char(number >> shift);
    }
}

// The same archive of one entry, with another size of its data in both of its headers.
std::string declaring(std::string bytes, uint32_t size) {
    for (const auto& [signature, offset] : {std::pair{"PK\3\4", 22}, {"PK\1\2", 24}}) {
        put(bytes, bytes.find(signature) + offset, size, 4);
    }
    return bytes;
}

// The same archive, made with "-fz" so that each entry carries its sizes in 64 bits, with another
// size of the data of its entry `index` in the central directory.
std::string declaringInLarge(std::string bytes, int index, uint64_t size) {
    size_t at = bytes.find("PK\1\2");
    for (int entry = 0; entry < index; ++entry) at = bytes.find("PK\1\2", at + 4);
    const auto word = [&](size_t offset) {
        return uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8;
    };
    // The extra records follow the name; the one of 64-bit sizes has the tag 1.
    size_t extra = at + 46 + word(at + 28);
    while (word(extra) != 1) extra += 4 + word(extra + 2);
    put(bytes, extra + 4, size, 8);
    return bytes;
}

// Two entries of 5 bytes, the second declaring 2^64 - 1, so that their sum in 64 bits wraps around
// to 4.
std::string declaringAWrappingSum() {
    return declaringInLarge(zipOf({{L"a", "hello"}, {L"b", "world"}}, "-fz"), 1, UINT64_MAX);
}

// A new folder below this one, on a disk of its own that holds 4 MiB. The disk lasts as long as
// the sandbox.
std::wstring smallDisk(const std::wstring& folder) {
    runNative("mkdir small && mount -t tmpfs -o size=4m tmpfs small", folder);
    return folder + L"\\small";
}

class UnzipHandlerTest : public testing::Test {
protected:
    // Into the folder named like the archive, unless a destination is given.
    bool extract(const std::string& bytes, UnzipHandler::Hook hook = {},
                 const std::optional<std::wstring>& destination = {}) {
        writeBytes(archive, bytes);
        UnzipHandler handler{nullptr, std::move(hook)};
        return handler.open(archive) &&
               handler.extractAll(destination.value_or(handler.baseName()));
    }

    // Counts the hook's calls into `reports` and the bytes written into `written`.
    UnzipHandler::Hook counting() {
        return [this](const UnzipProgress& progress) {
            ++reports;
            written += progress.bytes;
            return UnzipDecision::Continue;
        };
    }
    int reports = 0;
    uint64_t written = 0;

    CapturedLog log;
    const std::wstring folder = newFolder();
    const std::wstring out = folder + L"\\\u00E4rchive";
    const std::wstring archive = out + L".zip";
};

TEST_F(UnzipHandlerTest, ExtractsNestedFilesAndEmptyFolders) {
    const std::string large(200'000, 'x');
    ASSERT_TRUE(extract(zipOf({{L"a/b/\u00FC..txt", large}, {L"none", ""}, {L"empty/", ""}})));
    EXPECT_TRUE(readBytes(out + L"\\a\\b\\\u00FC..txt") == large);
    EXPECT_TRUE(exists(out + L"\\none"));
    EXPECT_TRUE(exists(out + L"\\empty\\."));
}

TEST_F(UnzipHandlerTest, GivesAFileItsStoredTime) {
    runNative("touch -d '2001-02-03 04:05:06' old && zip -q dated.zip old", folder);
    ASSERT_TRUE(extract(readBytes(folder + L"\\dated.zip")));
    const auto timeOf = [](const std::wstring& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return std::pair{data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime};
    };
    EXPECT_EQ(timeOf(out + L"\\old"), timeOf(folder + L"\\old"));
}

TEST_F(UnzipHandlerTest, RefusesEntriesThatLeaveTheDestination) {
    const std::string harmless = zipOf({{L"12345evil", "x"}});
    for (const char* name :
         {"./../evil", "a\\..\\../e", ".. /.evil", "C:/_/evil", "/tmp/evil", "abc/CON.x"}) {
        log.clear();
        EXPECT_FALSE(extract(replaced(harmless, "12345evil", name))) << name;
        EXPECT_TRUE(log.logged(L"does not lie inside the destination")) << name;
    }
    EXPECT_FALSE(exists(folder + L"\\evil"));
}

TEST_F(UnzipHandlerTest, FailsForADamagedArchive) {
    const std::string whole = zipOf({{L"a", "the content"}, {L"b", "the content"}}, "-0");
    EXPECT_FALSE(extract(replaced(whole, "the content", "the c0ntent")));
    EXPECT_FALSE(exists(out + L"\\a") || exists(out + L"\\b"));

    std::string withoutSecondEntry = whole;
    withoutSecondEntry[whole.rfind("PK\1\2")] = 'X';
    EXPECT_FALSE(extract(withoutSecondEntry));
    EXPECT_FALSE(extract("no archive"));
    EXPECT_TRUE(extract(whole));
}

// Zeros shrink about a thousandfold, so that twenty entries of 1 MiB each, none of them too large
// alone, make an archive of some 20 KiB.
TEST_F(UnzipHandlerTest, RefusesBeforeWritingAnArchiveThatDeclaresFarMoreThanItsSize) {
    std::map<std::wstring, std::string> zeros;
    for (int file = 0; file < 20; ++file) zeros[std::to_wstring(file)] = std::string(1 << 20, 0);
    EXPECT_FALSE(extract(zipOf(zeros), counting()));
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(exists(out + L"\\0"));
    EXPECT_TRUE(log.logged(L"more than an archive of"));

    EXPECT_FALSE(extract(declaringAWrappingSum(), counting()));
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(exists(out + L"\\a") || exists(out + L"\\b"));
}

TEST_F(UnzipHandlerTest, RefusesBeforeWritingWhatTheDiskHasNoRoomFor) {
    const std::wstring disk = smallDisk(folder);
    // Stored as they are, the entries declare no more than the archive's own size.
    EXPECT_FALSE(extract(zipOf({{L"large", std::string(5 << 20, 0)}}, "-0"), counting(), disk));
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(log.logged(L"bytes free"));
    EXPECT_FALSE(exists(disk + L"\\large"));

    // Also while another program reads the archive.
    const std::string fits(2 << 20, 0);
    writeBytes(archive, zipOf({{L"fits", fits}}, "-0"));
    const Handle reader{CreateFileW(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr)};
    UnzipHandler handler;
    EXPECT_TRUE(handler.open(archive) && handler.extractAll(disk));
    EXPECT_TRUE(readBytes(disk + L"\\fits") == fits);
}

// The reader holds an entry to the size that its headers declare, which is what the bound counted.
TEST_F(UnzipHandlerTest, StopsAnEntryAtItsDeclaredSizeAndDeletesIt) {
    EXPECT_FALSE(extract(declaring(zipOf({{L"a", std::string(1 << 20, 0)}}), 1000), counting()));
    EXPECT_LE(written, 1000U);
    EXPECT_FALSE(exists(out + L"\\a"));
}

TEST_F(UnzipHandlerTest, NeedsEntriesAndADestination) {
    // An archive without entries is its directory's end record alone. The reader takes it for
    // one only behind other bytes, as in a self-extracting program.
    const std::string empty = std::string{"PK\5\6"} + std::string(18, '\0');
    EXPECT_FALSE(extract(empty));
    EXPECT_FALSE(extract("stub" + empty));
    EXPECT_TRUE(log.logged(L"Failed to get file count."));

    UnzipHandler handler;
    writeBytes(archive, zipOf({{L"a", "x"}}));
    ASSERT_TRUE(handler.open(archive));
    EXPECT_FALSE(handler.extractAll(L""));
    EXPECT_TRUE(log.logged(L"Folder creation failed"));
}

TEST_F(UnzipHandlerTest, NamesItsFolderAfterTheArchiveLessItsExtension) {
    const std::string bytes = zipOf({{L"a", "x"}});
    const std::wstring base = folder + L"\\v1.2\\package";
    UnzipHandler handler;
    for (const std::wstring& path : {base, base + L".zip"}) {
        writeBytes(path, bytes);
        ASSERT_TRUE(handler.open(path));
        EXPECT_EQ(handler.baseName(), base);
    }
}

TEST_F(UnzipHandlerTest, FailsForALockedTarget) {
    writeBytes(out + L"\\a", "old");
    const Handle lock{
        CreateFileW((out + L"\\a").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
    EXPECT_FALSE(extract(zipOf({{L"a", "new"}})));
    EXPECT_TRUE(log.logged(L"Cannot open file"));
}

TEST_F(UnzipHandlerTest, LetsTheHookSkipOrAbort) {
    const std::string bytes = zipOf({{L"keep", "12345"}, {L"skip", "6"}});
    uint32_t written = 0;
    EXPECT_TRUE(extract(bytes, [&](const UnzipProgress& progress) {
        written += progress.bytes;
        return progress.entryName == L"skip" ? UnzipDecision::Skip : UnzipDecision::Continue;
    }));
    EXPECT_EQ(written, 5U);
    EXPECT_FALSE(exists(out + L"\\skip"));
    EXPECT_FALSE(extract(bytes, [](const UnzipProgress&) { return UnzipDecision::Abort; }));
}

// The walk over the declared sizes, long in an archive of many entries, ends at a stop too.
TEST_F(UnzipHandlerTest, EndsAtAStop) {
    const std::string bytes = declaringAWrappingSum();
    const Shutdown shutdown;
    EXPECT_FALSE(extract(bytes, counting()));
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(log.logged(L"more than an archive of"));
}

}  // namespace
}  // namespace k7
