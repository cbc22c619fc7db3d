// The engine's decisions that need no server: settings, retries and the number of workers.
#include <gmock/gmock.h>

#include "download/engine/AdaptiveController.h"
#include "download/engine/HttpErrors.h"

namespace k7 {
namespace {

using enum DLEDisposition;

TEST(DownloadSettingsRules, ReadsTheAddress) {
    // Without a scheme the address counts as plain HTTP on port 80, and the scheme is read in
    // either case. The query stays in the object path and also in the file name when no other name
    // is given.
    const std::tuple<std::wstring, std::wstring, int, bool, std::wstring, std::wstring> cases[] = {
        {L"https://h:8443/dir/f.zip?x=1", L"h", 8443, true, L"dir/f.zip?x=1", L"f.zip?x=1"},
        {L"HTTPS://h/f", L"h", 443, true, L"f", L"f"},
        {L"h/a/f", L"h", 80, false, L"a/f", L"f"}};
    for (const auto& [url, host, port, secure, object, name] : cases) {
        DownloadSettings settings;
        ASSERT_TRUE(settings.initFromInput({.serverFullPath = url}));
        EXPECT_EQ(std::tuple(settings.host, int{settings.port}, settings.secure,
                             settings.objectPath, settings.targetPath()),
                  std::tuple(host, port, secure, object, name));
    }
    // A host alone names no file to fetch.
    EXPECT_FALSE(DownloadSettings{}.initFromInput({.serverFullPath = L"http://h"}));
    // 65616 is 65536 + 80, so a port cut down to 16 bits would pass as 80.
    EXPECT_FALSE(DownloadSettings{}.initFromInput({.serverFullPath = L"http://h:65616/f"}));
    // The line break would let the referer add a header line of its own.
    EXPECT_FALSE(
        DownloadSettings{}.initFromInput({.serverFullPath = L"h/f", .referer = L"a\nb:c"}));
}

TEST(DownloadSettingsRules, ClampsAndMergesPreferences) {
    DownloadSettings settings;
    // A reference, so it shows the state after each of the calls below.
    const DLEPreferences& now = settings.preferences;
    // The segment size is raised to 64 KiB and the thread count lowered to 12.
    settings.applyPreferences(
        {.proxyPassword = L"p", .segmentSize = 1000, .threadCount = 16, .headers = {{L"A", L"1"}}});
    EXPECT_EQ(std::pair(now.segmentSize, now.threadCount), std::pair(65536u, 12u));

    // In adaptive mode the limit is 40 threads and not 12. A segment of 8 MiB is cut to 4 MiB.
    settings.applyPreferences({.mode = DLEMode::Adaptive,
                               .segmentSize = 8 << 20,
                               .threadCount = 51,
                               .headers = {{L"A", L"2"}, {L"B", L"3"}}});
    EXPECT_EQ(std::pair(now.segmentSize, now.threadCount), std::pair(4194304u, 40u));
    // The second call gave no password, and an empty one does not erase what was set before.
    EXPECT_EQ(now.proxyPassword, L"p");

    // Headers merge by name: A keeps its value from the call before, and only B changes.
    settings.applyPreferences({.headers = {{L"B", L"4"}}});
    EXPECT_EQ(settings.getHeaderText(), L"A:2\r\nB:4\r\n");
    // With replaceHeaders the old list is dropped first, so A disappears.
    settings.applyPreferences({.headers = {{L"B", L"3"}}, .replaceHeaders = true});
    EXPECT_EQ(settings.getHeaderText(), L"B:3\r\n");
}

TEST(RetryRules, TheStatusOfABusyServerDependsOnTheMode) {
    const std::tuple<uint32_t, DLEDisposition> cases[] = {
        {408, Retry}, {429, Fatal}, {503, Retry}, {504, Retry}};
    for (const auto& [status, whenSegmented] : cases) {
        // Each verdict comes from a new ErrorManager, so no count carries over. The Retry-After
        // text is deliberately not a number of seconds.
        const auto verdict = [code = status](const DownloadSettings& settings) {
            return ErrorManager{}
                .judge(mapHttpStatus(code, L"a date", settings).value())
                .disposition;
        };
        // When segmented, only the 429 of these four ends the download.
        EXPECT_EQ(verdict({}), whenSegmented) << status;
        EXPECT_EQ(verdict({.isSingleStreamFileDownload = true}), WaitAndRetry) << status;
        EXPECT_EQ(verdict({.noRetryOnSpecificHttpErrors = true}), Fatal) << status;
    }
}

TEST(RetryRules, EachCategoryHasItsNumberOfRetries) {
    const struct {
        ErrorCategory category;
        int retries;
        DLEDisposition end;
        // Of the next error after that, and after data has flowed.
        DLEDisposition next;
        bool forgivenByData;
    } cases[] = {{ErrorCategory::ConnectionReset, 12, Pause, Retry, true},
                 {ErrorCategory::Timeout, 12, Pause, Retry, true},
                 {ErrorCategory::Unreachable, 12, Pause, Pause, false},
                 {ErrorCategory::Validation, 10, Fatal, Retry, false}};
    // Counted for a reset connection: errors 1 to 12 are retried, the 13th pauses, and the 14th is
    // retried again because the count starts over after the pause. An unreachable server gets no
    // such new start.
    for (const auto& [category, retries, end, next, forgivenByData] : cases) {
        SCOPED_TRACE(static_cast<int>(category));
        ErrorManager errors;
        for (int i = 0; i < retries; ++i) EXPECT_EQ(errors.judge({category}).disposition, Retry);
        // A copy with its retries used up, so that both continuations start from the same count.
        ErrorManager flowing = errors;
        flowing.resetIntermittentCounts();
        // Data that flows clears the counts of resets and time-outs. It does not help an
        // unreachable server or a segment that fails its validation.
        EXPECT_EQ(flowing.judge({category}).disposition, forgivenByData ? Retry : end);
        EXPECT_EQ(errors.judge({category}).disposition, end);
        EXPECT_EQ(errors.judge({category}).disposition, next);
    }
}

TEST(RetryRules, BacksOffLongerTheSecondTime) {
    using testing::AllOf, testing::Ge, testing::Le;
    ErrorManager errors;
    // A range and not one number, because the length of the wait may vary. These errors carry no
    // wait of the server's own.
    EXPECT_THAT(errors.judge({ErrorCategory::BackOff}).retryAfterSeconds, AllOf(Ge(10u), Le(14u)));
    EXPECT_THAT(errors.judge({ErrorCategory::BackOff}).retryAfterSeconds, AllOf(Ge(30u), Le(39u)));
}

TEST(RetryRules, JudgesTheLowestCategoryFirstAndUpToItsFirstPause) {
    ErrorManager errors;
    // Queued first and yet judged last, since File comes before Timeout.
    errors.queue({ErrorCategory::Timeout});
    errors.queue({ErrorCategory::File, ERROR_PATH_NOT_FOUND});
    errors.queue({ErrorCategory::File, ERROR_FILE_NOT_FOUND});
    EXPECT_EQ(errors.judgeQueuedErrors().value().info.code, DLEError::InvalidPath);
    // The second File error gets no verdict of its own: the first call ended at the path error,
    // and this one is already at the time-out.
    EXPECT_EQ(errors.judgeQueuedErrors().value().info.code, DLEError::Connection);
    EXPECT_FALSE(errors.judgeQueuedErrors());
    // The same Windows error means something else when the path is long, here 251 characters.
    EXPECT_EQ(classifyWindowsError(ERROR_PATH_NOT_FOUND, std::wstring(251, L'a')).code,
              DLEError::PathTooLong);
}

class AdaptiveRules : public testing::Test {
protected:
    using enum AdaptiveController::Decision;

    std::optional<AdaptiveController::Decision> decideAt(uint64_t kbPerSecond, int seconds = 16) {
        while (seconds-- > 0) controller.sample(++now_, total_ += kbPerSecond * 1000);
        return controller.decide(false);
    }

    AdaptiveController controller;

private:
    // Time and total run on from one decideAt() to the next, so the controller sees one unbroken
    // history.
    int64_t now_ = 0;
    uint64_t total_ = 0;
};

TEST_F(AdaptiveRules, FollowsTheThroughputAndProbesInTurn) {
    // The steps share one controller and build on each other, so their order matters. A gain of
    // 20% (1000 to 1200) adds a worker, while one of 4% (1200 to 1250) changes nothing. After
    // steady steps a worker is removed or added as a probe, and the next step takes that back when
    // the rate fell to 1170 or did not rise.
    const std::tuple<uint64_t, AdaptiveController::Decision, std::string_view> steps[] = {
        {1000, Add, "EXCITE"}, {1200, Add, "EXCITE"},        {1250, Keep, "NOP"},
        {1250, Keep, "NOP"},   {1250, Remove, "PROBE_DAMP"}, {1170, Add, "NOP"},
        {1250, Keep, "NOP"},   {1250, Add, "PROBE_EXCITE"},  {1250, Remove, "NOP"},
        {900, Remove, "DAMP"}, {700, Add, "EXCITE"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(&step - steps);
        EXPECT_EQ(decideAt(std::get<0>(step)), std::get<1>(step));
        EXPECT_EQ(controller.report().state, std::get<2>(step));
    }
}

TEST_F(AdaptiveRules, WaitsWhileUnsteadyUnlessTheWriterIsBehind) {
    decideAt(1000);
    // Four seconds at 5000 after sixteen at 1000 are too uneven for a decision.
    EXPECT_EQ(decideAt(5000, 4), std::nullopt);
    // The same samples, but now the writer is behind, and that is reason enough to remove a
    // worker.
    EXPECT_EQ(controller.decide(true), Remove);
    EXPECT_EQ(controller.report().writerState, "DAMP");
}

}  // namespace
}  // namespace k7
