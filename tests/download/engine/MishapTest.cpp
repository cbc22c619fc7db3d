// Whatever goes wrong, a download ends in the right state, and never with a wrong file.
#include "testbed/Tools.h"
#include "testbed/host/TestClock.h"
#include "tests/download/engine/EngineFixture.h"

namespace k7 {
namespace {

using namespace testbed;

// A number of spoiled answers that no test here can use up, so the mishap lasts for the whole
// download.
constexpr int kAlways = 1'000'000;

class Mishaps : public EngineFixture {
protected:
    // Its threads wait through the clock.
    ~Mishaps() override { downloader.stop(); }

    // The reply is replaced whole, so the body and headers prepared for the request are gone. The
    // lambda keeps the pointer and not the text, so retryAfter must outlive the download, as a
    // literal does. The default of "0" asks for no wait before the retry.
    static std::function<void(HttpReply&)> status(int code, const char* retryAfter = "0") {
        return [=](HttpReply& reply) {
            reply = {.status = code, .headers = {{"Retry-After", retryAfter}}};
        };
    }

    // The last segment needs no special case: substr stops at the end of the content, so segment 3
    // of 229376 bytes compares as 32768 bytes.
    bool corrupt(const DLESegment& segment) const {
        return segment.bytes != content.substr(segment.number * kSegment, kSegment);
    }

    // As a member of the derived class it is destroyed before the downloader in the base, so the
    // destructor has to end the waiting threads first.
    TestClock clock;
};

TEST_F(Mishaps, RetriesWhatBreaksOff) {
    const std::function<void(HttpReply&)> mishaps[] = {
        mishap(Mishap::Reset, 1000), mishap(Mishap::Close, 1000),
        mishap(Mishap::Reset, std::nullopt), mishap(Mishap::Close, std::nullopt)};
    for (const bool singleStream : {false, true}) {
        input.preferences.singleStream = singleStream;
        for (const auto& change : mishaps) {
            SCOPED_TRACE(testing::Message() << singleStream << " mishap " << &change - mishaps);
            // Two answers in a row are broken and the third is sound, so the download must survive
            // more than one retry.
            spoil(0, 2, change);
            beginAfresh();
            expectComplete();
            // Bytes that came before a break and were fetched again must not be counted twice.
            EXPECT_EQ(progress().bytesDone, content.size());
        }
    }
}

TEST_F(Mishaps, AStreamThatStartsOverKeepsNothingOfTheFirstAttempt) {
    input.preferences.singleStream = true;
    // The broken answer is longer than the real file: 6 * 65536 = 393216 bytes arrive before the
    // close, against 229376 in the content. Anything kept from it shows as a wrong byte, a tail or
    // a wrong count.
    server.onNext("GET", kPath,
                  HttpReply{.body = randomBytes(8 * kSegment, 9),
                            .mishap = Mishap::Close,
                            .mishapAfter = 6 * kSegment});
    begin();
    expectComplete();
    EXPECT_EQ(progress().bytesDone, content.size());
}

TEST_F(Mishaps, PausesWhenAnErrorPersistsAndResumes) {
    const std::pair<std::function<void(HttpReply&)>, DLEError> cases[] = {
        {status(503), DLEError::Http}, {mishap(Mishap::Close, 10), DLEError::Connection}};
    for (const auto& [change, code] : cases) {
        // Only the second segment is spoiled. The others can finish, which leaves a single range
        // for the resume to ask for.
        spoil(kSegment, kAlways, change);
        beginAfresh();
        EXPECT_TRUE(expectEnd(DLEState::Paused, code).retryable);
        serve(content);
        // Forgets the requests made so far, so that rangesAsked() below lists only what the resume
        // caused.
        server.clear();
        ASSERT_EQ(downloader.resume(), DLEStatus::Ok);
        expectComplete();
        // A pause that comes between a broken answer's bytes and its end keeps those bytes.
        const auto ranges = rangesAsked();
        ASSERT_EQ(ranges.size(), 1u);
        // After a 503 the range starts at 65536, as no content came. After a close at 10 bytes it
        // may start as late as 65546.
        EXPECT_THAT(ranges[0].first,
                    testing::AllOf(testing::Ge(kSegment), testing::Le(kSegment + 10)));
        EXPECT_EQ(ranges[0].second, 2 * kSegment - 1);
    }
}

TEST_F(Mishaps, FailsOnAnAnswerThatCannotBeMended) {
    // A 200 with the whole content, as from a server that ignores the range. Written into the
    // second segment, it would put the file's first bytes in the wrong place.
    const auto wholeFile = [this](HttpReply& reply) { reply = {.body = content}; };
    // The status stays 206, but the header names the first segment although the second was asked
    // for.
    const auto otherRange = [](HttpReply& reply) {
        reply.headers = {{"Content-Range", "bytes 0-65535/229376"}};
    };
    const std::tuple<std::function<void(HttpReply&)>, DLEError, int> cases[] = {
        {status(429), DLEError::Http, 429},
        {status(404), DLEError::NotFound, 404},
        {wholeFile, DLEError::Http, 200},
        {otherRange, DLEError::Http, 206}};
    // A server without ETags gives no sign of a changed file either.
    for (const std::string etag : {"\"v1\"", ""}) {
        serve(content, etag);
        for (const auto& [change, code, extended] : cases) {
            SCOPED_TRACE(testing::Message() << etag << ' ' << extended);
            // One bad answer is enough. If the engine asked again it would get a sound one and
            // complete, and the expected failure would not come.
            spoil(kSegment, 1, change);
            beginAfresh();
            EXPECT_EQ(expectEnd(DLEState::Failed, code).extendedCode, extended);
            // An ordinary failure keeps both files, unlike the changed file in the next test.
            EXPECT_TRUE(exists(partial()) && exists(meta()));
        }
    }
}

TEST_F(Mishaps, CleansUpWhenAFailureTurnsOutToBeAChangedFile) {
    // The file is exchanged while the second segment is being answered. The 416 alone is just a
    // failure; it is the new ETag that makes it a changed file.
    spoil(kSegment, 1, [this](HttpReply& reply) {
        server.serveFile(kPath, "new", "\"v2\"");
        reply = {.status = 416};
    });
    // A neighbour in the same folder, which the clean-up must not take along.
    writeBytes(folder + L"\\other", "stays");
    begin();
    EXPECT_EQ(expectEnd(DLEState::Failed, DLEError::FileChanged).disposition,
              DLEDisposition::StartAgain);
    EXPECT_FALSE(exists(partial()) || exists(meta()));
    EXPECT_TRUE(exists(folder + L"\\other"));
}

TEST_F(Mishaps, AStreamBacksOffTwiceAndThenPauses) {
    input.preferences.singleStream = true;
    // The wait comes from the server's own Retry-After of 45 seconds, and the two skips below
    // match it exactly.
    spoil(0, kAlways, status(503, "45"));
    begin();
    clock.skipWait(45s);
    clock.skipWait(45s);
    EXPECT_EQ(expectEnd(DLEState::Paused, DLEError::Http).extendedCode, 503);
    // The first request and one after each wait. A single stream asks for no size beforehand, so
    // no other request is in the count.
    EXPECT_EQ(server.calls().size(), 3u);

    // Only the clock could end this wait, so the stop that follows has to.
    ASSERT_EQ(downloader.resume(), DLEStatus::Ok);
    // Makes sure that the fourth answer has come and its wait has begun. A stop before that would
    // not test the interrupted wait.
    clock.awaitWait(45s);
    downloader.stop();
    EXPECT_EQ(server.calls().size(), 4u);

    // RulesTest.cpp lets a stream wait and retry after a 429. Here the server asks for 61 seconds,
    // and the download fails without the clock being moved.
    spoil(0, kAlways, status(429, "61"));
    beginAfresh();
    EXPECT_FALSE(expectEnd(DLEState::Failed, DLEError::Http).retryable);
}

TEST_F(Mishaps, CutsOffAStalledSegmentAndKeepsItsBytes) {
    spoil(0, 1, mishap(Mishap::Stall, 1000));
    begin();
    // The other three segments hold 229376 - 65536 = 163840 bytes. Once they are there, only the
    // stalled read is left.
    awaitBytesDone(content.size() - kSegment);
    clock.advance(56s);
    expectComplete();
    // The new request starts at byte 1000, so the bytes that came before the stall were kept.
    EXPECT_THAT(rangesAsked(), testing::Contains(Range{1000, kSegment - 1}));
}

// The clock stands still, so the watchdog never sees the stall: the session's receive time-out,
// which is real time, must end the read on its own.
TEST_F(Mishaps, FailsAStalledReadAfterTheReceiveTimeOutAndFetchesTheSegmentAgain) {
    spoil(0, 1, mishap(Mishap::Stall, 1000));
    begin();
    expectComplete();
    // The same full range twice: a read that ends by the receive time-out does not go on from byte
    // 1000, unlike one cut off by the watchdog.
    EXPECT_EQ(std::ranges::count(rangesAsked(), Range{0, kSegment - 1}), 2);
}

TEST_F(Mishaps, StartsAStalledStreamOver) {
    input.preferences.singleStream = true;
    spoil(0, 1, mishap(Mishap::Stall, kSegment));
    begin();
    // The clock may be moved only when the first 65536 bytes have arrived and the stream has
    // nothing more to give.
    awaitBytesDone(kSegment);
    clock.skipWait(60s);
    expectComplete();
}

TEST_F(Mishaps, FetchesACorruptSegmentAgainButNotForEver) {
    for (const DLEEvent check : {DLEEvent::SegmentDownloaded, DLEEvent::SegmentWritten}) {
        // The engine's threads may call events.rejects, so they must have ended before it is
        // replaced.
        downloader.stop();
        events.rejects = [=, this](DLEEvent event, const DLESegment& segment) {
            return event == check && corrupt(segment);
        };
        // One bit changes and the length stays the same, so only a comparison of the content can
        // notice it.
        const auto flip = [](HttpReply& reply) { reply.body[7] ^= 1; };
        spoil(kSegment, 2, flip);
        beginAfresh();
        expectComplete();
        // Four segments and two repeats of the corrupt one.
        EXPECT_EQ(rangesAsked().size(), 4u + 2);
        EXPECT_EQ(progress().bytesDone, content.size());

        spoil(kSegment, kAlways, flip);
        beginAfresh();
        // With every answer corrupt the retries run out; RulesTest.cpp allows a validation error
        // ten of them before the verdict is Fatal.
        EXPECT_EQ(expectEnd(DLEState::Failed, DLEError::Validation).extendedCode, 417);

        // The rejected bytes must not pass for done in the next download.
        serve(content);
        begin();
        expectComplete();
    }
}

TEST_F(Mishaps, PausesOnAFullDiskAndGoesOnWhenThereIsRoom) {
    serve(randomBytes(3 << 20));
    // Three segments of 1 MiB each, so the bound on bytesDone below is one segment.
    input.preferences.segmentSize = 1 << 20;
    for (const bool restart : {false, true}) {
        const SmallDisk disk{folder};
        begin();
        EXPECT_EQ(expectEnd(DLEState::Paused, DLEError::DiskFull).extendedCode, ERROR_DISK_FULL);
        EXPECT_LE(progress().bytesDone, 1u << 20);

        disk.enlarge();
        // Both ways on must work: a new start that finds the files left behind, and a resume of
        // the paused download.
        if (restart) {
            begin();
        } else {
            ASSERT_EQ(downloader.resume(), DLEStatus::Ok);
        }
        expectComplete();
    }
}

TEST_F(Mishaps, DoesNotStartWhenTheServerIsUnreachable) {
    server.stop();
    // init() succeeds although the server is gone; the failure comes from start().
    ASSERT_EQ(downloader.init(input), DLEStatus::Ok);
    EXPECT_EQ(downloader.start(), DLEStatus::Failed);
    EXPECT_EQ(downloader.getErrorInfo().code, DLEError::Unreachable);
    EXPECT_FALSE(exists(partial()));
}

}  // namespace
}  // namespace k7
