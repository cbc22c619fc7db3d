// The download engine's speed, as ratios to aria2c and to bare WinHTTP in the same run, and its
// peak memory. K7_BENCH_PERCENT scales the files down for a quick look.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>

#include "download/engine/DLEFileDownloader.h"
#include "testbed/Files.h"
#include "testbed/Tools.h"
#include "utils/StringUtils.h"
#include "utils/http/WinHttp.h"

namespace k7 {
namespace {

using namespace testbed;
using StringUtils::UTF8StringToWide;

constexpr uint64_t kMiB = 1 << 20;
// The engine's fixed worker count and the number of bare loops. The aria2c command and the printed
// titles spell out their own 12, so a change here has to be made there too.
constexpr int kConnections = 12;
constexpr const wchar_t* kFolder = L"C:\\Tessaly\\bench";
constexpr uint16_t kFreePort = 8090;
constexpr uint16_t kCappedPort = 8091;
constexpr double kMostMemory = 192;
// Above this many, the engine starts no new segment until the writer has caught up.
constexpr uint32_t kMostWritesWaiting = 500;

// The capped server sends in small writes: with sendfile, each request's first 2 MB would be free.
constexpr const char* kNginxConfiguration = R"(
user root root;
pid nginx.pid;
events {}
http {
  access_log off;
  client_body_temp_path body; proxy_temp_path proxy; fastcgi_temp_path fastcgi;
  uwsgi_temp_path uwsgi; scgi_temp_path scgi;
  root www;
  server { listen 127.0.0.1:8090; sendfile on; }
  server { listen 127.0.0.1:8091; limit_rate 2m; }
})";

enum class Settings { TwelveWorkers, Default };

// A sparse file on the server that ends with a mark, by which a download of it is checked.
struct ServedFile {
    // The file is cut three bytes short and the mark fills it up: 288 MiB is 301,989,888 bytes, so
    // 301,989,885 and then the mark. The www folder must exist by then, which run() sees to.
    ServedFile(std::string fileName, uint64_t mebibytes, uint16_t serverPort)
        : name{std::move(fileName)}, size{scaled(mebibytes)}, port{serverPort} {
        runNative("truncate -s " + std::to_string(size - 3) + " www/" + name +
                      " && printf end >>www/" + name,
                  kFolder);
    }

    static uint64_t scaled(uint64_t mebibytes) {
        const char* percent = std::getenv("K7_BENCH_PERCENT");
        // Multiplying first keeps a percentage under 100 from becoming 0: 288 at 10 percent gives
        // 2880 / 100 = 28 MiB. Text that is not a number counts as 0, and the lower bound of 1 MiB
        // then still leaves room for the mark.
        return std::max<uint64_t>(mebibytes * (percent ? std::atoi(percent) : 100) / 100, 1) * kMiB;
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + '/' + name; }
    double rate(double seconds) const { return static_cast<double>(size) / 1e6 / seconds; }

    // The tests on the size and the last three bytes are chained to rm, so only a file that passes
    // both is deleted, which clears the name for the next download of it.
    void checkAndRemoveDownload() const {
        runNative("[ $(stat -c %s " + name + ") = " + std::to_string(size) +
                      " ] && [ $(tail -c 3 " + name + ") = end ] && rm " + name,
                  kFolder);
    }

    const std::string name;
    const uint64_t size;
    const uint16_t port;
};

template <typename Work>
double secondsOf(Work work) {
    const auto began = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>{std::chrono::steady_clock::now() - began}.count();
}

struct EngineRun {
    double rate = 0;
    uint32_t mostWritesWaiting = 0;
};

// The longest queue of pieces waiting for the writer that the engine reported during a download.
class WriteQueueWatch final : public IDleIntercept {
public:
    int onDleEvent(DLEEvent /*event*/, const DLEEventData& data) override {
        if (const auto* queues = std::get_if<DLEQueueCounts>(&data)) {
            most = std::max(most.load(), queues->writeJobs);
        }
        return 0;
    }

    std::atomic<uint32_t> most = 0;
};

// One download with a library reference and a downloader of its own. Only init, start and the wait
// are timed, and a download that does not complete throws, so it never yields a rate.
EngineRun engineRun(const ServedFile& file, Settings settings) {
    DLEInput input{.serverFullPath = UTF8StringToWide(file.url()), .targetDirectory = kFolder};
    // The fixed count matches the 12 connections of the references. Default leaves both fields as
    // DLEInput sets them.
    if (settings == Settings::TwelveWorkers) {
        input.preferences.threadCount = kConnections;
        input.adaptiveThreads = false;
    }
    DLELibRef library;
    initDLELib(library);
    // Before the downloader, which it must outlive.
    WriteQueueWatch writes;
    std::unique_ptr<DLEFileDownloader> downloader;
    if (createFileDownloader(library, downloader) != DLEStatus::Ok) {
        throw std::runtime_error{"could not create a file downloader"};
    }
    downloader->addIntercept(DLEEvent::Queues, &writes);
    DLEProgress progress;
    const double seconds = secondsOf([&] {
        if (downloader->init(input) != DLEStatus::Ok || downloader->start() != DLEStatus::Ok)
            return;
        // Polling can add about one sleep to the measured time.
        do {
            Sleep(10);
            downloader->getProgress(progress);
        } while (progress.state == DLEState::Running);
    });
    if (progress.state != DLEState::Complete) {
        throw std::runtime_error{"the download failed with code " +
                                 std::to_string(static_cast<int>(downloader->getErrorInfo().code))};
    }
    closeFileDownloader(downloader);
    file.checkAndRemoveDownload();
    return {file.rate(seconds), writes.most};
}

// TIMEFORMAT=%R makes the shell's time print only the elapsed seconds, such as 12.345, and the
// braces let 2> catch that line, which the shell itself writes. The start of the aria2c process is
// in the time too.
double aria2Rate(const ServedFile& file) {
    // By default it would not split a small file into twelve.
    runNative("TIMEFORMAT=%R; { time aria2c -q -x12 -s12 -k1M --file-allocation=none " +
                  file.url() + "; } 2>seconds",
              kFolder);
    file.checkAndRemoveDownload();
    return file.rate(std::stod(readBytes(std::wstring{kFolder} + L"\\seconds")));
}

// The number of bytes that came, all of which are thrown away.
uint64_t readRange(HINTERNET session, const ServedFile& file, uint64_t first, uint64_t last) {
    const InternetHandle connection{WinHttpConnect(session, L"127.0.0.1", file.port, 0)};
    const InternetHandle request{WinHttpOpenRequest(connection.get(), L"GET",
                                                    UTF8StringToWide(file.name).c_str(), nullptr,
                                                    nullptr, nullptr, 0)};
    const std::wstring range =
        L"Range: bytes=" + std::to_wstring(first) + L'-' + std::to_wstring(last);
    if (!WinHttpSendRequest(request.get(), range.c_str(), range.size(), nullptr, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        // Reported as no bytes and not as an exception, which would end the process if it left a
        // thread's function; the caller notices that the sum is short.
        return 0;
    }
    std::vector<char> buffer(kMiB);
    uint64_t total = 0;
    DWORD count = 0;
    // A count of 0 marks the end of the body. The read is limited to the buffer's 1 MiB, and
    // WinHttpReadData replaces count with the bytes it delivered.
    while (WinHttpQueryDataAvailable(request.get(), &count) && count != 0 &&
           WinHttpReadData(request.get(), buffer.data(), std::min<DWORD>(count, kMiB), &count)) {
        total += count;
    }
    return total;
}

double bareWinHttpRate(const ServedFile& file) {
    const InternetHandle session{
        WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0)};
    std::atomic<uint64_t> total = 0;
    const double seconds = secondsOf([&] {
        // The threads are joined when this vector is destroyed, at the end of the lambda, so the
        // time runs to the slowest loop and total is final when it is checked.
        std::vector<std::jthread> loops;
        for (int i = 0; i < kConnections; ++i) {
            loops.emplace_back([&, i] {
                // Both ends of an HTTP range are included, so each ends one byte before the next
                // begins. For 768 MiB the first is 0 to 67,108,863, the second starts at
                // 67,108,864 and the last ends at 805,306,367, the file's last byte.
                total += readRange(session.get(), file, file.size * i / kConnections,
                                   file.size * (i + 1) / kConnections - 1);
            });
        }
    });
    if (total != file.size) throw std::runtime_error{"a bare read loop failed"};
    return file.rate(seconds);
}

const char* verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// The most write jobs that waited in any download.
uint32_t mostWritesWaiting = 0;

// A goal needs a base, because its verdict divides by it; a base may come without a goal. The
// flush shows the line before the next long download starts.
void printEngineRun(const char* title, const EngineRun& run, std::optional<double> base = {},
                    std::optional<double> goal = {}) {
    mostWritesWaiting = std::max(mostWritesWaiting, run.mostWritesWaiting);
    std::printf("  %-26s %7.1f MB/s", title, run.rate);
    if (base) std::printf("  ratio %.2f", run.rate / *base);
    if (goal) std::printf(" (goal: at least %.2f, %s)", *goal, verdict(run.rate / *base >= *goal));
    std::printf("  writes waiting: at most %u\n", run.mostWritesWaiting);
    std::fflush(stdout);
}

// The reference and both engine runs fetch the same file one after another, so they do not
// compete. Only the run with twelve workers is held to the goal: with 0.95 and a reference of 25
// MB/s it needs 23.75.
void compare(const char* title, const ServedFile& file, const char* reference,
             double (*referenceRate)(const ServedFile&), double goal) {
    const double base = referenceRate(file);
    const EngineRun twelve = engineRun(file, Settings::TwelveWorkers);
    const EngineRun byDefault = engineRun(file, Settings::Default);
    std::printf("%s, %.0f MiB\n", title, static_cast<double>(file.size) / kMiB);
    std::printf("  %-26s %7.1f MB/s\n", reference, base);
    printEngineRun("engine, 12 workers", twelve, base, goal);
    printEngineRun("engine, default settings", byDefault, base);
}

// The high-water mark of the whole process, which never falls, so the buffers of the bare loops
// count in it too.
double peakMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / kMiB;
}

void run() {
    writeBytes(std::wstring{kFolder} + L"\\nginx.conf", kNginxConfiguration);
    // mkdir fails when www is already there, and then nginx is not started, so kFolder has to be
    // without it. With -p, relative paths such as the root resolve in kFolder.
    runNative(
        "mkdir www && /usr/sbin/nginx -p \"$PWD\" -e nginx.log -c nginx.conf -g "
        "'master_process off;'",
        kFolder);
    const double memoryBefore = peakMemory();

    compare("capped at 2 MB/s a connection", {"capped", 288, kCappedPort}, "aria2c -x12 -s12",
            aria2Rate, 0.95);
    compare("uncapped", {"free", 768, kFreePort}, "12 bare WinHTTP loops", bareWinHttpRate, 0.6);

    // Above 4 GiB, where a 32-bit size or offset would wrap.
    const ServedFile large{"large", 4200, kFreePort};
    // 4200 MiB is 4,404,019,200 bytes, past the 4,294,967,296 of 32 bits. Scaled to 97 percent it
    // is 4074 MiB and no longer crosses that limit.
    std::printf("large file, %.0f MiB\n", static_cast<double>(large.size) / kMiB);
    printEngineRun("engine, 12 workers", engineRun(large, Settings::TwelveWorkers));
    printEngineRun("engine, default settings", engineRun(large, Settings::Default));

    const double peak = peakMemory();
    std::printf(
        "peak memory of the process: %.0f MiB, %.0f before the first download (goal: at "
        "most %.0f, %s)\n",
        peak, memoryBefore, kMostMemory, verdict(peak <= kMostMemory));
    std::printf(
        "write jobs waiting: at most %u in any download (workers start no segment above "
        "%u)\n",
        mostWritesWaiting, kMostWritesWaiting);
}

}  // namespace
}  // namespace k7

// A missed goal changes only the printed verdict; the exit code reports a failure only for an
// exception.
int main() try {
    k7::run();
    return EXIT_SUCCESS;
} catch (const std::exception& failure) {
    std::printf("%s\n", failure.what());
    return EXIT_FAILURE;
}
