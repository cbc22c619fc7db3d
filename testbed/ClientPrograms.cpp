#include "testbed/ClientPrograms.h"

#include <filesystem>

#include "testbed/Files.h"
#include "testbed/Jobs.h"
#include "testbed/programs/Journal.h"

namespace k7::testbed {

void waitUntil(const std::string& what, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error{"waited in vain for " + what};
        }
        Sleep(20);
    }
}

ClientPrograms::~ClientPrograms() {
    if (!job_) return;
    closing_ = true;
    ReleaseSemaphore(uiReady_.get(), 1, nullptr);
    watcher_.join();
    endAll();
    std::error_code ignored;
    for (const std::wstring& path : installed_) std::filesystem::remove(path, ignored);
    std::filesystem::remove_all(journal::kFolder, ignored);
}

void ClientPrograms::prepare() {
    if (job_) return;
    static std::atomic<int> worlds = 0;
    const std::wstring jobName = L"TessalyPrograms-" + std::to_wstring(GetCurrentProcessId()) +
                                 L'-' + std::to_wstring(++worlds);
    job_ = Handle{CreateJobObjectW(nullptr, jobName.c_str())};
    SetEnvironmentVariableW(journal::kJobVariable, jobName.c_str());
    uiReady_ = Handle{CreateSemaphoreW(nullptr, 0, MAXLONG, journal::kUIReadyName)};
    if (!job_ || !uiReady_) throw std::runtime_error{"could not prepare the client's programs"};
    std::filesystem::create_directories(journal::kFolder);
    watcher_ = std::thread{[this] { reportUILaunches(); }};
}

void ClientPrograms::install(const std::wstring& standIn, const std::wstring& path) {
    prepare();
    installStandIn(standIn, path);
    installed_.push_back(path);
}

void ClientPrograms::installDesktopApp() {
    prepare();
    if (!exists(kDesktopApp)) install(L"Tessaly.exe", kDesktopApp);
}

void ClientPrograms::startDesktopApp() {
    installDesktopApp();
    isUserStart_ = true;
    start(kDesktopApp);
    waitUntil("the desktop application", [this] { return !isUserStart_; });
}

bool ClientPrograms::start(std::wstring commandLine) {
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &started)) {
        return false;
    }
    const Handle process{started.hProcess};
    const Handle thread{started.hThread};
    return true;
}

size_t ClientPrograms::running() const {
    return runningProcessesOf(job_).size();
}

void ClientPrograms::endAll() {
    for (const Handle& process : runningProcessesOf(job_)) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), Milliseconds{kPatience}.count());
    }
}

std::vector<StringList> ClientPrograms::journal(const std::wstring& topic) {
    StringList lines =
        StringUtils::split(StringUtils::UTF8StringToWide(readBytes(journal::pathOf(topic))), L"\n");
    // What follows the last line feed is empty, or is still being written.
    if (!lines.empty()) lines.pop_back();
    std::vector<StringList> entries;
    for (const std::wstring& line : lines) entries.push_back(StringUtils::split(line, L"\t"));
    return entries;
}

StringList ClientPrograms::awaitEntry(const std::wstring& topic, size_t index) {
    waitUntil("an entry of " + StringUtils::wideToUTF8String(topic),
              [&] { return journal(topic).size() > index; });
    return journal(topic)[index];
}

void ClientPrograms::reportUILaunches() {
    while (WaitForSingleObject(uiReady_.get(), INFINITE) == WAIT_OBJECT_0 && !closing_) {
        if (!isUserStart_.exchange(false)) host_.post(L"OnUILaunch");
    }
}

}  // namespace k7::testbed
