/*
 * Gives package download tests a local HTTP server, a result folder, a listener and a manager for
 * each test. A request builder publishes the package and fills a PDMInput that points at the
 * listener; run() then clears the listener, calls init and start, and polls the manager's status
 * until it leaves Running. Events reach the listener separately from that status, so its lists are
 * kept under a mutex and a check on results waits for the first one to arrive.
 */
#pragma once

#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>

#include "download/packages/PackageDownloadManager.h"
#include "testbed/Files.h"
#include "testbed/Tools.h"
#include "testbed/host/Transcript.h"
#include "testbed/net/Package.h"

namespace k7 {

// Keeps the percentages and results that a manager reports.
class PackageListener : public IPDMListener {
public:
    // The hook runs before the lock is taken, so it may call percents() or results() without
    // locking the mutex twice, and it sees the lists as they were before this event.
    void onPackageEvent(const std::variant<PDMProgress, PDMResult>& event) override {
        if (onEvent) onEvent(event);
        const std::lock_guard lock{mutex_};
        if (const auto* progress = std::get_if<PDMProgress>(&event)) {
            percents_.push_back(progress->percent);
        } else {
            results_.push_back(std::get<PDMResult>(event));
            resultCame_.notify_all();
        }
    }

    std::vector<int32_t> percents() const {
        const std::lock_guard lock{mutex_};
        return percents_;
    }
    std::vector<PDMResult> results() const {
        const std::lock_guard lock{mutex_};
        return results_;
    }
    // The manager shows its end in its status first and tells the listener after, so a client that
    // saw the status waits for the result.
    std::vector<PDMResult> awaitResults() const {
        std::unique_lock lock{mutex_};
        // A timeout is not reported: the list simply comes back empty, and the caller's check of
        // its size fails. The wait ends at the first result, so a later second one may be missed.
        resultCame_.wait_for(lock, testbed::kPatience, [&] { return !results_.empty(); });
        return results_;
    }
    void clear() {
        const std::lock_guard lock{mutex_};
        percents_.clear();
        results_.clear();
    }

    // Read without the mutex, so it has to be set while no event can arrive. clear() leaves it in
    // place.
    std::function<void(const std::variant<PDMProgress, PDMResult>&)> onEvent;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable resultCame_;
    std::vector<int32_t> percents_;
    std::vector<PDMResult> results_;
};

// A server that publishes a package below "/pkg", a folder for the results, and a manager->
class PackageFixture : public testing::Test {
protected:
    PackageFixture() { package.asset = testbed::zipOf({{L"inside/readme.txt", "readme"}}); }
    ~PackageFixture() override {
        // The manager is destroyed before its folder is removed and before the log is read.
        manager.reset();
        testbed::removeAll(location);
        if (HasFailure()) {
            // The engine's log tells why a download took another course.
            std::string log = testbed::readBytes(testbed::temporaryFolder() +
                                                 L"Tessaly\\OQZ\\OrvexDownload\\VAD.log");
            // Zero bytes would end the text early at the %s below.
            std::erase(log, '\0');
            // Prints the last 6000 bytes at most. A log of 200 bytes gives 200 - 200 = 0 and is
            // printed whole; without the minimum the unsigned subtraction would wrap.
            std::printf("%s\n",
                        log.substr(log.size() - std::min<size_t>(log.size(), 6000)).c_str());
        }
    }

    std::string folderUrl() const {
        const std::wstring url = server.url("/pkg");
        // Narrows character by character, which holds only for an ASCII URL.
        return {url.begin(), url.end()};
    }
    std::wstring publish() { return package.publish(server, folderUrl()); }

    // Publishes as a side effect, so the server can answer as soon as the request is used. The
    // input holds a plain pointer to the fixture's listener.
    PDMInput fromManifestUrl() {
        return {.mode = PDMMode::ManifestUrl,
                .initiatorURL = publish(),
                .operationLocation = location,
                .listener = &listener};
    }
    // The given text may differ from the manifest on the server. Publishing is still needed,
    // because the asset itself comes from there.
    PDMInput fromManifestText(std::string manifest) {
        publish();
        return {.mode = PDMMode::ManifestText,
                .initiatorURL = server.url("/pkg/manifest.xml"),
                .initiatorData = {manifest.begin(), manifest.end()},
                .operationLocation = location,
                .listener = &listener};
    }
    PDMInput fromManifestText() { return fromManifestText(package.manifest(folderUrl())); }

    // Runs the request to its end.
    PDMStatus run(const PDMInput& input) {
        // Results of an earlier run would otherwise be counted too, and expectFailure() accepts
        // exactly one.
        listener.clear();
        EXPECT_EQ(manager->init(input), PDMCode::Ok);
        EXPECT_EQ(manager->start(), PDMCode::Ok);
        return awaitEnd();
    }

    PDMStatus awaitEnd() { return awaitEnd(*manager); }
    // After the patience runs out this returns Running, so a stuck download fails the caller's
    // comparison instead of hanging the test.
    static PDMStatus awaitEnd(const PackageDownloadManager& which) {
        const auto deadline = std::chrono::steady_clock::now() + testbed::kPatience;
        while (which.status() == PDMStatus::Running &&
               std::chrono::steady_clock::now() < deadline) {
            Sleep(10);
        }
        return which.status();
    }

    void expectFailure(PDMError code, const std::wstring& text) {
        const PDMResult result = manager->result();
        EXPECT_EQ(result.code, code);
        EXPECT_EQ(result.text, text);
        EXPECT_FALSE(result.retryable);
        const std::vector<PDMResult> told = listener.awaitResults();
        // Leaves the function here when nothing arrived, since front() on an empty list is
        // undefined.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().text, text);
    }

    // Without the probe for the last two bytes.
    size_t assetRequests() const {
        return std::ranges::count_if(server.calls("GET", "/pkg/" + package.assetName),
                                     [&](const testbed::HttpCall& call) {
                                         // For an asset of 5000 bytes the probe is the range 4998
                                         // to 4999, and a request with another range is counted.
                                         // The asset needs at least two bytes, or the subtraction
                                         // wraps.
                                         const uint64_t size = package.asset.size();
                                         return call.range() != std::pair{size - 2, size - 1};
                                     });
    }

    testbed::HttpServer server;
    testbed::Package package;
    const std::wstring location = testbed::newFolder();
    PackageListener listener;
    // Last, so that it goes first.
    std::unique_ptr<PackageDownloadManager> manager = std::make_unique<PackageDownloadManager>();
};

}  // namespace k7
