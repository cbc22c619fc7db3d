#pragma once

#include <gmock/gmock.h>

#include <random>

#include "download/engine/DLEFileDownloader.h"
#include "testbed/Files.h"
#include "testbed/Tools.h"
#include "testbed/host/Transcript.h"
#include "testbed/net/HttpServer.h"

namespace k7 {

inline std::string randomBytes(size_t size, uint32_t seed = 1) {
    std::minstd_rand random{seed};
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() >> 8);
    return bytes;
}

// Keeps a download's events, to look at and to wait for.
class EventRecorder : public IDleIntercept {
public:
    int onDleEvent(DLEEvent event, const DLEEventData& data) override {
        const std::lock_guard lock{mutex_};
        events_.emplace_back(event, data);
        changed_.notify_all();
        const auto* segment = std::get_if<DLESegment>(&data);
        return segment && rejects && rejects(event, *segment) ? 1 : 0;
    }

    // The first such event since the one that the last wait returned.
    template <typename Data>
    Data waitFor(DLEEvent event, const std::function<bool(const Data&)>& condition = {}) {
        std::unique_lock lock{mutex_};
        const bool came = changed_.wait_for(lock, testbed::kPatience, [&] {
            while (next_ < events_.size()) {
                const auto& [kind, data] = events_[next_++];
                if (kind == event && (!condition || condition(std::get<Data>(data)))) return true;
            }
            return false;
        });
        if (!came) throw std::runtime_error{"no event " + std::to_string(static_cast<int>(event))};
        return std::get<Data>(events_[next_ - 1].second);
    }

    template <typename Data>
    std::vector<Data> all(DLEEvent event) {
        const std::lock_guard lock{mutex_};
        std::vector<Data> found;
        for (const auto& [kind, data] : events_) {
            if (kind == event) found.push_back(std::get<Data>(data));
        }
        return found;
    }

    size_t count() {
        const std::lock_guard lock{mutex_};
        return events_.size();
    }

    void clear() {
        const std::lock_guard lock{mutex_};
        events_.clear();
        next_ = 0;
    }

    std::function<bool(DLEEvent, const DLESegment&)> rejects;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<DLEEvent, DLEEventData>> events_;
    size_t next_ = 0;
};

// The download folder on a disk of its own, too small for three segments until `enlarge` makes
// room. It is unmounted at the end of its scope, however the test ends, so that no later test
// finds its folder full.
class SmallDisk {
public:
    explicit SmallDisk(std::wstring folder) : folder_{std::move(folder)} {
        testbed::runNative("mount -t tmpfs -o size=1400k none .", folder_);
    }
    ~SmallDisk() {
        try {
            testbed::runNative("umount -l \"$PWD\"", folder_);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Not the options that mount would read back: they name the owner by the id outside the user
    // namespace, and a sandbox of a user who is not root cannot map that one.
    void enlarge() const {
        testbed::runNative("mount --options-source=disable -o remount,size=8m \"$PWD\"", folder_);
    }

private:
    const std::wstring folder_;
};

// A downloader, a server with a file of three and a half segments, and a folder to put it in.
class EngineFixture : public testing::Test {
protected:
    using HttpCall = testbed::HttpCall;
    using HttpReply = testbed::HttpReply;
    using Mishap = testbed::Mishap;
    using Range = std::pair<uint64_t, uint64_t>;

    static constexpr uint32_t kSegment = 64 << 10;
    static constexpr const char* kPath = "/dir/file.bin";

    EngineFixture() {
        serve(randomBytes(kSegment * 7 / 2));
        for (int event = 1; event <= 11; ++event) downloader.addIntercept(DLEEvent{event}, &events);
    }
    ~EngineFixture() override {
        downloader.stop();
        testbed::removeAll(folder);
    }

    void serve(std::string bytes, const std::string& etag = "\"v1\"") {
        content = std::move(bytes);
        server.serveFile(kPath, content, etag);
    }

    // Changes the next answers to a request for the segment that begins at `offset`.
    void spoil(uint64_t offset, int times, const std::function<void(HttpReply&)>& change) {
        auto left = std::make_shared<std::atomic<int>>(times);
        server.on("GET", kPath, [=, bytes = content](const HttpCall& call) {
            HttpReply reply = testbed::fileReply(call, bytes);
            const auto range = call.range();
            if ((range ? range->first : 0) == offset && (*left)-- > 0) change(reply);
            return reply;
        });
    }

    static std::function<void(HttpReply&)> mishap(Mishap kind, std::optional<size_t> after) {
        return [=](HttpReply& reply) {
            reply.mishap = kind;
            reply.mishapAfter = after;
        };
    }

    void begin() {
        downloader.stop();
        events.clear();
        ASSERT_EQ(downloader.init(input), DLEStatus::Ok);
        ASSERT_EQ(downloader.start(), DLEStatus::Ok);
    }

    // From an empty folder, and with the server's record of requests cleared.
    void beginAfresh() {
        downloader.stop();
        testbed::removeAll(folder);
        server.clear();
        begin();
    }

    void awaitBytesDone(uint64_t bytes) {
        events.waitFor<DLEProgress>(DLEEvent::Progress,
                                    [=](const DLEProgress& now) { return now.bytesDone >= bytes; });
    }

    void expectComplete(std::string_view expected) {
        const auto end = events.waitFor<DLEProgress>(
            DLEEvent::Progress,
            [](const DLEProgress& now) { return now.state >= DLEState::Complete; });
        EXPECT_EQ(end.state, DLEState::Complete);
        EXPECT_TRUE(testbed::readBytes(target()) == expected) << "the file differs";
        EXPECT_FALSE(testbed::exists(partial()));
        EXPECT_FALSE(testbed::exists(meta()));
    }
    void expectComplete() { expectComplete(content); }

    DLEErrorInfo expectEnd(DLEState expected, DLEError code) {
        const auto error = events.waitFor<DLEErrorInfo>(DLEEvent::Error);
        EXPECT_EQ(error.code, code) << error.extendedCode;
        EXPECT_EQ(downloader.getErrorInfo().code, code);
        EXPECT_EQ(progress().state, expected);
        EXPECT_THAT(events.all<std::wstring>(DLEEvent::Complete), testing::IsEmpty());
        return error;
    }

    DLEProgress progress() const {
        DLEProgress now;
        downloader.getProgress(now);
        return now;
    }

    // Sorted, and without the probe for the last two bytes.
    std::vector<Range> rangesAsked() const {
        std::vector<Range> ranges;
        for (const HttpCall& call : server.calls("GET")) {
            const auto range = call.range();
            if (range && range->first != content.size() - 2) ranges.push_back(*range);
        }
        std::ranges::sort(ranges);
        return ranges;
    }

    std::wstring target() const { return folder + L"\\file.bin"; }
    std::wstring partial() const { return target() + L".vkmdownload"; }
    std::wstring meta() const { return partial() + L".vkmd"; }

    testbed::HttpServer server;
    std::string content;
    const std::wstring folder = testbed::newFolder();
    DLEInput input{.serverFullPath = server.url(kPath),
                   .targetDirectory = folder,
                   .bypassProxyAutoDetect = true,
                   .preferences = {.segmentSize = kSegment},
                   .adaptiveThreads = false};
    EventRecorder events;
    DLEFileDownloader downloader;
};

}  // namespace k7
