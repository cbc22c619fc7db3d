#include "testbed/SiblingProcesses.h"

#include <filesystem>

#include "testbed/Files.h"
#include "testbed/Jobs.h"
#include "testbed/applets/CommandCenter.h"
#include "testbed/programs/Sibling.h"

namespace k7::testbed {
namespace {

namespace fs = std::filesystem;

bool waitForExit(const Handle& process, Milliseconds timeout = kPatience) {
    return WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

void end(const Handle& process) {
    TerminateProcess(process.get(), 1);
    waitForExit(process);
}

}  // namespace

SiblingProcesses::~SiblingProcesses() {
    if (!job_) return;
    for (const Process& process : processes()) end(process.handle);
    std::error_code ignored;
    fs::remove_all(sibling::kProductsFolder, ignored);
    fs::remove(kInstallerLibrary, ignored);
}

void SiblingProcesses::install() {
    install(L"PELA", L"4.3.10");
    install(L"QZNP", L"2.1.0");
}

void SiblingProcesses::install(const std::wstring& code, const std::wstring& version,
                               const std::wstring& platform) {
    prepare();
    const std::wstring program = sibling::programOf(code);
    installStandIn(program,
                   fs::path{sibling::kProductsFolder} / code / platform / version / program);
}

void SiblingProcesses::installSelfContainedQzn() {
    prepare();
    installStandIn(L"QZNProcess.exe", CommandCenter::kSelfContainedQzn);
}

DWORD SiblingProcesses::processId(const std::wstring& code) const {
    const auto process = find(code);
    return process ? GetProcessId(process->handle.get()) : 0;
}

std::wstring SiblingProcesses::programPath(const std::wstring& code) const {
    const auto process = find(code);
    return process ? process->path : L"";
}

void SiblingProcesses::hang(const std::wstring& code) {
    sibling::call(code, {.name = sibling::kHang});
}

void SiblingProcesses::kill(const std::wstring& code) {
    if (const auto process = find(code)) end(process->handle);
}

void SiblingProcesses::awaitExit(const std::wstring& code) const {
    const auto process = find(code);
    if (process && !waitForExit(process->handle)) {
        throw std::runtime_error{fs::path{process->path}.string() + " goes on running"};
    }
}

void SiblingProcesses::prepare() {
    if (job_) return;
    job_ = Handle{CreateJobObjectW(nullptr, sibling::kJobName)};
    if (!job_) throw std::runtime_error{"could not create the job of the sibling processes"};
    installStandIn(L"ZNTAVO.dll", kInstallerLibrary);
    commandCenter_.listen();
}

std::vector<SiblingProcesses::Process> SiblingProcesses::processes() const {
    std::vector<Process> running;
    for (Handle& process : runningProcessesOf(job_)) {
        wchar_t path[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        QueryFullProcessImageNameW(process.get(), 0, path, &length);
        running.push_back({std::move(process), path});
    }
    return running;
}

std::optional<SiblingProcesses::Process> SiblingProcesses::find(const std::wstring& code) const {
    for (Process& process : processes()) {
        if (process.path.ends_with(sibling::programOf(code))) return std::move(process);
    }
    return std::nullopt;
}

}  // namespace k7::testbed
