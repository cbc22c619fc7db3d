// Going on after a pause, a stop or a killed process.
#include "tests/download/engine/EngineFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Seeded.h"
#include "utils/Handle.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

using namespace testbed;
using testing::ElementsAre;

// The length of the signature "Orvex_Download_001"; the records follow it without a gap.
constexpr size_t kFirstRecord = 18;
// Twenty characters for the number and one for the newline. The largest uint64_t has twenty
// digits, so the padding in record() cannot become negative.
constexpr size_t kRecordSize = 21;

// Right-aligned with spaces: 1000 becomes 16 spaces, the four digits and a newline.
std::string record(uint64_t value) {
    const std::string number = std::to_string(value);
    return std::string(kRecordSize - 1 - number.size(), ' ') + number + '\n';
}

class Resume : public EngineFixture {
protected:
    // A meta file for the fixture's file, with the four records given.
    std::string metaFile(const std::string& records) const {
        // The sizes in this text are those of the fixture's file: 229376 bytes in segments of
        // 65536, hence four records. If the fixture changes, they must change with it.
        return "Orvex_Download_001" + records +
               "<headers>@START@DOWNLOAD_START_ADDRESS{|}0@END@@START@ETAG{|}\"v1\"@END@"
               "@START@FILE_SIZE{|}229376@END@@START@NO_Of_BYTES_TO_DOWNLOAD{|}229376@END@"
               "@START@SEGMENT_SIZE{|}65536@END@@START@SERVER_PATH{|}" +
               StringUtils::wideToUTF8String(input.serverFullPath) + "@END@</headers>";
    }

    // The first segment and 1000 bytes of the second.
    void leavePartialDownload(const std::string& metaBytes) {
        // The engine must have let go of its files before the folder is emptied and filled by
        // hand.
        downloader.stop();
        removeAll(folder);
        server.clear();
        std::string bytes = content.substr(0, kSegment + 1000);
        // The file gets its full length at once: 66536 bytes of content and then zeros up to
        // 229376. Its size therefore says nothing about how much has arrived; only the records do.
        bytes.resize(content.size());
        writeBytes(partial(), bytes);
        writeBytes(meta(), metaBytes);
    }

    // A segment without progress has zero bytes in its record, which is not the same as a written
    // 0.
    const std::string unwritten = std::string(kRecordSize, '\0');
    // Shows the four kinds of record together: a full segment, a part, a written zero and an
    // unwritten one. It must be declared after unwritten, because members are initialised in that
    // order.
    const std::string soundMeta = metaFile(record(kSegment) + record(1000) + record(0) + unwritten);
};

TEST_F(Resume, AStopDuringAStalledReadLeavesWhatIsNeededToGoOn) {
    spoil(kSegment, 1, mishap(Mishap::Stall, 10));
    begin();
    awaitBytesDone(content.size() - kSegment);
    downloader.stop();
    // The 10 bytes of the stalled read are not recorded, so the second record stays unwritten. The
    // last segment is only half as long, 32768 bytes.
    EXPECT_EQ(readBytes(meta()),
              metaFile(record(kSegment) + unwritten + record(kSegment) + record(kSegment / 2)));

    server.clear();
    begin();
    expectComplete();
    // The second segment is asked for from its first byte, in line with its unwritten record.
    EXPECT_THAT(rangesAsked(), ElementsAre(Range{kSegment, 2 * kSegment - 1}));
}

TEST_F(Resume, AsksOnlyForWhatTheRecordsLack) {
    // The third record claims 65537 bytes, one more than a segment can hold.
    leavePartialDownload(
        metaFile(record(kSegment) + record(1000) + record(kSegment + 1) + unwritten));
    events.rejects = [this](DLEEvent, const DLESegment& segment) {
        return segment.bytes != content.substr(segment.number * kSegment, kSegment);
    };
    begin();
    expectComplete();
    // Only the full first segment counts as done at the start, not the 1000 bytes of the second
    // nor the impossible third record.
    EXPECT_EQ(events.all<DLEProgress>(DLEEvent::Progress).at(0).bytesDone, kSegment);
    // The second range starts at 65536 + 1000 = 66536. The third and fourth segments are fetched
    // whole.
    EXPECT_THAT(rangesAsked(),
                ElementsAre(Range{66536, 131071}, Range{131072, 196607}, Range{196608, 229375}));
}

TEST_F(Resume, StartsAgainWhenTheFilesDescribeAnotherDownload) {
    // In turn: a wrong signature, a meta file that lacks its last character, a partial file that
    // is too short, resuming switched off, a segment size other than the recorded one, and a file
    // with a new ETag. The last change alters what the server holds, which restoring the input
    // does not undo, so it has to stay last.
    const std::function<void()> changes[] = {
        [&] { writeBytes(meta(), "X" + soundMeta.substr(1)); },
        [&] { writeBytes(meta(), soundMeta.substr(0, soundMeta.size() - 1)); },
        [&] { writeBytes(partial(), "cut"); },
        [&] { input.keepResumeData = false; },
        [&] { input.preferences.segmentSize = 2 * kSegment; },
        [&] { serve(randomBytes(content.size(), 2), "\"v2\""); },
    };
    const DLEInput original = input;
    for (const auto& change : changes) {
        SCOPED_TRACE(&change - changes);
        input = original;
        leavePartialDownload(soundMeta);
        // Comes after the files are laid out, because several changes overwrite one of them.
        change();
        begin();
        expectComplete();
        // With the untouched meta file the first segment would count as done, so a request from
        // byte 0 shows that the old data was not used.
        EXPECT_EQ(rangesAsked().at(0).first, 0u);
    }
}

TEST_F(Resume, StaysPausedWhenTheFileHasChanged) {
    // The stall keeps the download from completing before pause() is called.
    spoil(0, 1, mishap(Mishap::Stall, 10));
    begin();
    ASSERT_EQ(downloader.pause(), DLEStatus::Ok);

    // resume() first asks for the file's data again. When that query fails, the download stays
    // paused and can be resumed later, as the next call shows.
    server.onNext("HEAD", kPath, HttpReply{.status = 500});
    EXPECT_EQ(downloader.resume(), DLEStatus::QueryFailed);
    // The bytes are the same; the new ETag alone makes it a changed file.
    serve(content, "\"v2\"");
    EXPECT_EQ(downloader.resume(), DLEStatus::Aborted);
    EXPECT_EQ(downloader.getErrorInfo().code, DLEError::FileChanged);
    EXPECT_EQ(progress().state, DLEState::Paused);
}

// A record that turns into another plausible number can only be caught by validating the segment.
TEST_F(Resume, NoMutatedMetaFileLeadsToAWrongFile) {
    events.rejects = [this](DLEEvent, const DLESegment& segment) {
        return segment.bytes != content.substr(segment.number * kSegment, kSegment);
    };
    // Characters that the meta file itself is built from, so that many mutants still look like a
    // plausible file.
    constexpr std::string_view kTelling = "0123456789 \n-<>@{|}";
    const uint32_t start = seed(5);
    // The same seed gives the same mutations, so a failing run can be repeated from the number in
    // the trace.
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    for (int round = rounds(15); round > 0; --round) {
        std::string bytes = soundMeta;
        // One to three changes. The loop ends early when a cut has left nothing, as the modulo by
        // the size would then divide by zero.
        for (int changes = 1 + random() % 3; changes > 0 && !bytes.empty(); --changes) {
            // About half of the changes aim at the signature and the records, the first 18 + 4 *
            // 21 = 102 bytes; the others can hit any place.
            const size_t reach = random() % 2 ? kFirstRecord + 4 * kRecordSize : bytes.size();
            const size_t at = random() % std::min(reach, bytes.size());
            // Cutting, erasing, inserting and a random byte have one chance in eight each. The
            // other four numbers overwrite with a telling character.
            switch (random() % 8) {
                case 0: bytes.resize(at); break;
                case 1: bytes.erase(at, 1); break;
                case 2: bytes.insert(at, 1, kTelling[random() % kTelling.size()]); break;
                case 3: bytes[at] = static_cast<char>(random()); break;
                default: bytes[at] = kTelling[random() % kTelling.size()];
            }
        }
        SCOPED_TRACE(testing::PrintToString(bytes));
        leavePartialDownload(bytes);
        begin();
        // Whether the engine resumes or starts again is left open; only the finished file has to
        // be right.
        expectComplete();
    }
}

// The download runs in a process of its own, because a killed process runs no destructors and
// cannot tidy up. The partial file and the meta file are then all that the next process has to go
// on.
class KilledDownload : public EngineFixture {
protected:
    static constexpr uint32_t kLargeSegment = 640 << 10;
    static constexpr uint32_t kSegments = 8;

    Handle launch() const {
        return startProcess(L"C:\\Tessaly\\bin\\standins\\Downloader.exe " + input.serverFullPath +
                            L" \"" + folder + L"\" " + std::to_wstring(kLargeSegment));
    }

    // Kills it after a random number of requests. One segment stalls, so it cannot finish first.
    void runAndKill(std::mt19937& random) {
        const uint32_t stalled = random() % kSegments;
        // The stall comes at a random place within the segment, possibly before its first byte.
        spoil(stalled * kLargeSegment, 1, mishap(Mishap::Stall, random() % kLargeSegment));
        server.clear();
        const Handle process = launch();
        // Waits for 3 to 10 requests. They are counted from the clear() above, so those of an
        // earlier round do not count.
        for (int requests = 3 + random() % kSegments; requests > 0; --requests) {
            server.waitFor("*", kPath);
        }
        // Only varies the moment of the kill.
        WaitForSingleObject(process.get(), random() % 60);
        TerminateProcess(process.get(), 1);
        // TerminateProcess only starts the ending. The files may be read once the process is
        // really gone.
        WaitForSingleObject(process.get(), INFINITE);
        // The stalled answer waits for a release, not for its peer, so its thread and its body
        // would otherwise stay until the server stops, one more for every round.
        server.release();
    }

    // Also checks that the partial file holds all that the records claim.
    std::vector<Range> rangesMissing() const {
        const std::string records = readBytes(meta());
        const std::string written = readBytes(partial());
        std::vector<Range> missing;
        for (uint32_t segment = 0; segment < kSegments; ++segment) {
            const size_t start = segment * kLargeSegment;
            // atoi skips the leading spaces and stops at the newline. An unwritten record begins
            // with a zero byte, so it reads as an empty string and gives 0.
            const size_t done = std::atoi(
                records.substr(kFirstRecord + segment * kRecordSize, kRecordSize).c_str());
            // With nothing done this compares two empty pieces, which are equal.
            EXPECT_EQ(written.compare(start, done, content, start, done), 0) << segment;
            // Range ends are inclusive: 1000 bytes done in the second segment leave 656360 to
            // 1310719.
            if (done < kLargeSegment) missing.emplace_back(start + done, start + kLargeSegment - 1);
        }
        return missing;
    }
};

TEST_F(KilledDownload, GoesOnInANewProcessWithWhatIsMissing) {
    serve(randomBytes(kSegments * kLargeSegment));
    const uint32_t start = seed(7);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    for (int round = 0; round < rounds(3); ++round) {
        SCOPED_TRACE(round);
        // Without this the next round would find the finished file of the last one.
        removeAll(folder);
        runAndKill(random);
        const std::vector<Range> missing = rangesMissing();

        // A request of the killed process may still be on its way, but not by the time that the
        // new one has started and asks for the size.
        serve(content);
        server.onNext("HEAD", kPath, [this](const HttpCall& call) {
            server.clear();
            return fileReply(call, content);
        });
        const Handle process = launch();
        ASSERT_EQ(WaitForSingleObject(process.get(), Milliseconds{kPatience}.count()),
                  WAIT_OBJECT_0);
        // EXPECT_EQ would print both texts of 5 MiB when they differ.
        EXPECT_TRUE(readBytes(target()) == content);
        // The new process asks for exactly the bytes that the records lack, so nothing recorded is
        // fetched twice.
        EXPECT_EQ(rangesAsked(), missing);
    }
}

}  // namespace
}  // namespace k7
