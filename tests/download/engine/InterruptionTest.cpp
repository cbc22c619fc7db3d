// Pause, resume, stop and close from other threads at any moment of a download.
#include <thread>

#include "testbed/Tools.h"
#include "tests/download/engine/EngineFixture.h"
#include "tests/support/Seeded.h"

namespace k7 {
namespace {

using namespace testbed;
using testing::AnyOf;

class Interruptions : public EngineFixture {
protected:
    static constexpr uint32_t kSegments = 24;

    Interruptions() {
        serve(randomBytes(kSegments * kSegment, 3));
        input.preferences.threadCount = 6;
        initDLELib(library);
    }

    // Answers that come late and sometimes break off, so that calls land while requests are open
    // and while errors are being dealt with.
    void answerUnevenly(uint32_t seed, bool withFailures = true) {
        auto random = std::make_shared<std::mt19937>(seed);
        auto mutex = std::make_shared<std::mutex>();
        server.on("GET", kPath, [=, bytes = content](const HttpCall& call) {
            int delay = 0;
            uint32_t fate = 0;
            {
                const std::lock_guard lock{*mutex};
                delay = static_cast<int>((*random)() % 15);
                fate = (*random)() % 40;
            }
            Sleep(delay);
            HttpReply reply = fileReply(call, bytes);
            // Retried, fatal, and retried after a wait.
            if (fate < 5) {
                reply.mishap = Mishap::Close;
                reply.mishapAfter = 1000;
            } else if (fate == 5 && withFailures) {
                reply = {.status = 404};
            } else if (fate == 6 && withFailures) {
                reply = {.status = 503};
            }
            return reply;
        });
    }

    static void add(DLEFileDownloader& engine, EventRecorder& recorder) {
        for (int event = 1; event <= 11; ++event) engine.addIntercept(DLEEvent{event}, &recorder);
    }

    // One of the calls that a client may make at any time, each with the answers it may give.
    void act(DLEFileDownloader& engine, std::mt19937& random) {
        DLEProgress now;
        switch (random() % 8) {
            case 0:
            case 1:
                EXPECT_THAT(engine.pause(),
                            AnyOf(DLEStatus::Ok, DLEStatus::NotRunning, DLEStatus::NotInitialised));
                break;
            case 2:
            case 3:
                EXPECT_THAT(engine.resume(), AnyOf(DLEStatus::Ok, DLEStatus::NotInitialised,
                                                   DLEStatus::QueryFailed));
                break;
            case 4: EXPECT_EQ(engine.stop(), DLEStatus::Ok); break;
            case 5:
                EXPECT_THAT(engine.init(input),
                            AnyOf(DLEStatus::Ok, DLEStatus::AlreadyDone, DLEStatus::Failed));
                EXPECT_THAT(engine.start(),
                            AnyOf(DLEStatus::Ok, DLEStatus::AlreadyDone, DLEStatus::NotInitialised,
                                  DLEStatus::Failed, DLEStatus::QueryFailed));
                break;
            case 6:
                EXPECT_THAT(engine.setPreferences(input.preferences),
                            AnyOf(DLEStatus::Ok, DLEStatus::Running, DLEStatus::NotInitialised));
                break;
            default:
                engine.getErrorInfo();
                if (engine.getProgress(now) == DLEStatus::Ok) {
                    EXPECT_LE(now.bytesDone, content.size());
                }
        }
        Sleep(random() % 12);
    }

    // Nothing reaches the intercepts once the downloader has stopped or is gone.
    void expectSilence(EventRecorder& recorder) {
        const size_t before = recorder.count();
        Sleep(150);
        EXPECT_EQ(recorder.count(), before);
    }

    DLELibRef library;
};

TEST_F(Interruptions, EndInAStateFromWhichTheDownloadCompletes) {
    const uint32_t start = seed(11);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    for (int round = 0; round < rounds(6); ++round) {
        SCOPED_TRACE(round);
        if (random() % 2) removeAll(folder);
        answerUnevenly(random());
        input.preferences.singleStream = random() % 4 == 0;
        input.adaptiveThreads = random() % 2;
        EventRecorder recorder;
        std::unique_ptr<DLEFileDownloader> engine;
        ASSERT_EQ(createFileDownloader(library, engine), DLEStatus::Ok);
        add(*engine, recorder);
        EXPECT_THAT(engine->init(input), DLEStatus::Ok);
        engine->start();

        std::thread other{[&, seed = random()] {
            std::mt19937 own{seed};
            for (int step = 0; step < 12; ++step) act(*engine, own);
        }};
        for (int step = 0; step < 12; ++step) act(*engine, random);
        other.join();

        // Closed while it may run, or stopped and begun again on the same handle.
        if (random() % 2) {
            EXPECT_EQ(closeFileDownloader(engine), DLEStatus::Ok);
            expectSilence(recorder);
            ASSERT_EQ(createFileDownloader(library, engine), DLEStatus::Ok);
        } else {
            EXPECT_EQ(engine->stop(), DLEStatus::Ok);
            expectSilence(recorder);
        }
        // The calls may have let the download complete already.
        removeAll(target());
        serve(content);
        events.clear();
        add(*engine, events);
        ASSERT_EQ(engine->init(input), DLEStatus::Ok);
        ASSERT_EQ(engine->start(), DLEStatus::Ok);
        expectComplete();
        EXPECT_EQ(closeFileDownloader(engine), DLEStatus::Ok);
    }
}

// Once a pause has returned, nothing more is fetched or written until the resume.
TEST_F(Interruptions, APauseAtAnyMomentHoldsEverythingUntilTheResume) {
    const uint32_t start = seed(13);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    // A slow disk, so that pieces wait for the writer when the pause comes.
    events.rejects = [](DLEEvent event, const DLESegment&) {
        if (event == DLEEvent::SegmentWritten) Sleep(15);
        return false;
    };
    for (int round = 0; round < rounds(3); ++round) {
        SCOPED_TRACE(round);
        answerUnevenly(random(), false);
        input.preferences.singleStream = round % 3 == 2;
        beginAfresh();
        for (int pause = 0; pause < 8; ++pause) {
            Sleep(random() % 25);
            if (downloader.pause() != DLEStatus::Ok) break;
            const auto segments = [&] {
                return events.all<DLESegment>(DLEEvent::SegmentDownloaded).size() +
                       events.all<DLESegment>(DLEEvent::SegmentWritten).size();
            };
            const size_t before = segments();
            const DLEProgress paused = progress();
            Sleep(60);
            EXPECT_EQ(segments(), before);
            EXPECT_EQ(progress().bytesDone, paused.bytesDone);
            EXPECT_EQ(progress().state, DLEState::Paused);
            ASSERT_EQ(downloader.resume(), DLEStatus::Ok);
        }
        expectComplete();
    }
}

// The stream has come whole, but the writer could not keep up with it. A client that asks for the
// size meanwhile must not make the engine forget how long the stream was.
TEST_F(Interruptions, AQueryOfTheSizeKeepsWhatAStreamHasFound) {
    serve(randomBytes(3 << 20));
    input.preferences.singleStream = true;
    input.preferences.segmentSize = 1 << 20;
    const SmallDisk disk{folder};
    begin();
    expectEnd(DLEState::Paused, DLEError::DiskFull);
    uint64_t size = 0;
    bool byteRanges = true;
    EXPECT_EQ(downloader.getRemoteFileSize(size, byteRanges), DLEStatus::Ok);
    EXPECT_EQ(size, content.size());
    EXPECT_FALSE(byteRanges);

    disk.enlarge();
    ASSERT_EQ(downloader.resume(), DLEStatus::Ok);
    expectComplete();
}

}  // namespace
}  // namespace k7
