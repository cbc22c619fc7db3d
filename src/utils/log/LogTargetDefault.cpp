#include "utils/log/LogTargetDefault.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <ctime>

#include "utils/StringUtils.h"
#include "utils/log/Secrets.h"
#include "utils/threads/Clock.h"

namespace k7::qebo {
namespace {

constexpr int64_t kRollOverSize = 10 * 1024 * 1024;
constexpr int64_t kSecondsBetweenSizeChecks = 3600;
constexpr std::string_view kUtf16Mark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

using HeldMutex = UniqueHandle<HANDLE, ReleaseMutex>;

// With its trailing backslash. Empty on failure.
std::wstring temporaryFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(std::size(folder), folder);
    return {folder, length < std::size(folder) ? length : 0};
}

std::wstring withoutExtension(const std::wstring& path) {
    return path.substr(0, PathFindExtensionW(path.c_str()) - path.c_str());
}

Handle openShared(const std::wstring& path, DWORD access, DWORD disposition) {
    return Handle{CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr)};
}

// Negative on failure.
int64_t sizeOf(const Handle& file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(file.get(), &size) ? size.QuadPart : -1;
}

const wchar_t* nameOf(LogLevel level) {
    switch (level) {
        case LogLevel::Trace: return L"TRACE";
        case LogLevel::Debug: return L"DEBUG";
        case LogLevel::Info: return L"INFO";
        case LogLevel::Warn: return L"WARN";
        case LogLevel::Error: return L"ERROR";
        case LogLevel::Fatal: return L"FATAL";
        case LogLevel::None: return L"NONE";
    }
    return L"ALL";
}

std::wstring timeStamp(Milliseconds now) {
    const __time64_t seconds = now / 1s;
    std::tm local{};
    _localtime64_s(&local, &seconds);
    wchar_t text[128] = L"";
    std::wcsftime(text, std::size(text), L"%x %X", &local);
    return text + (L':' + std::to_wstring(1000 + now.count() % 1000).substr(1));
}

std::wstring compose(const LogLine& line, Milliseconds now) {
    const bool holdsWebToken =
        line.message.find(L".eyJ", line.message.find(L"eyJ")) != std::wstring::npos;
    const std::wstring level = nameOf(holdsWebToken ? LogLevel::Warn : line.level);
    const LogContext& context = line.context;
    return StringUtils::join({timeStamp(now), L'[' + level + L']', context.context1,
                              context.context2, context.context3, context.context4, line.tag1,
                              line.tag2, std::to_wstring(GetCurrentThreadId()),
                              holdsWebToken ? L"Found access/device token. Log skipped."
                                            : maskSecrets(line.message)},
                             L" | ") +
           L"\r\n";
}

}  // namespace

LogTargetDefault::LogTargetDefault(std::string_view name, Encoding encoding)
    : LogTargetBase{StringUtils::UTF8StringToWide(name)}, encoding_{encoding} {
    setLogLevel(LogLevel::Info);
}

void LogTargetDefault::setLogLevel(LogLevel level) {
    level_ = level;
    const std::wstring folder = temporaryFolder();
    if (folder.empty()) return;
    for (const std::wstring& stem : {folder + withoutExtension(fileName_), folder + L"kwe"}) {
        for (const auto& [extension, lowered] :
             {std::pair{L".trace", LogLevel::Trace}, std::pair{L".debug", LogLevel::Debug}}) {
            if (!PathFileExistsW((stem + extension).c_str())) continue;
            level_ = std::min(level, lowered);
            return;
        }
    }
}

bool LogTargetDefault::setLogFile(const std::wstring& fileName, const std::wstring& folder) {
    usable_ = false;
    std::wstring path = folder.empty() ? temporaryFolder() : folder;
    if (path.empty() || fileName.find_first_of(L"\\/:") != std::wstring::npos) return false;
    // A folder of the owner's must be there already; the temporary one may have been cleaned away.
    if (folder.empty()) SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);

    if (!fileName.empty()) fileName_ = fileName;
    if (!path.ends_with(L'\\')) path += L'\\';
    filePath_ = path + fileName_;
    usable_ = open();
    if (!started_) file_.reset();
    return usable_;
}

bool LogTargetDefault::start() {
    if (!usable_ || (filePath_.empty() && !setLogFile({}, {}))) return false;
    if (!file_ && !open()) return false;

    fileMutex_ = Handle{CreateMutexW(nullptr, FALSE, fileName_.c_str())};
    if (!fileMutex_ && GetLastError() == ERROR_ACCESS_DENIED) {
        fileMutex_ = Handle{OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, fileName_.c_str())};
    }
    lastSizeCheck_ = lastLineTime_ = secondsSinceEpoch();
    if (acquireMutex()) {
        const HeldMutex held{fileMutex_.get()};
        checkSize();
    }
    started_ = true;
    return true;
}

bool LogTargetDefault::stop() {
    file_.reset();
    fileMutex_.reset();
    started_ = false;
    return true;
}

void LogTargetDefault::write(const LogLine& line) {
    if (line.level < level_ || !acquireMutex()) return;
    const HeldMutex held{fileMutex_.get()};
    if (lastLineTime_ - lastSizeCheck_ >= kSecondsBetweenSizeChecks && checkSize()) {
        lastSizeCheck_ = lastLineTime_;
    }

    const Milliseconds now = millisecondsSinceEpoch();
    lastLineTime_ = now / 1s;
    const std::wstring text = compose(line, now);
    if (encoding_ == Encoding::Utf8) {
        append(StringUtils::wideToUTF8String(text));
    } else {
        append({reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)});
    }
}

bool LogTargetDefault::open() {
    file_.reset();
    if (encoding_ == Encoding::Utf16) moveAsideUnlessMarked();
    file_ = openShared(filePath_, GENERIC_WRITE, OPEN_ALWAYS);
    if (!file_) return false;
    if (sizeOf(file_) == 0) append(encoding_ == Encoding::Utf16 ? kUtf16Mark : kUtf8Mark);
    return true;
}

void LogTargetDefault::moveAsideUnlessMarked() const {
    Handle file = openShared(filePath_, GENERIC_READ, OPEN_EXISTING);
    char bytes[2];
    DWORD count = 0;
    if (!file || !ReadFile(file.get(), bytes, sizeof bytes, &count, nullptr)) return;
    const std::string_view mark{bytes, count};
    if (mark == kUtf16Mark || mark == kUtf16BigEndianMark) return;
    file.reset();
    MoveFileW(filePath_.c_str(), stampedPath().c_str());
}

bool LogTargetDefault::checkSize() {
    const int64_t size = sizeOf(openShared(filePath_, GENERIC_READ, OPEN_EXISTING));
    if (size < kRollOverSize) return size >= 0;

    // Copied and emptied rather than renamed, because other processes hold it open.
    file_.reset();
    if (CopyFileW(filePath_.c_str(), stampedPath().c_str(), TRUE)) {
        file_ = openShared(filePath_, GENERIC_WRITE, TRUNCATE_EXISTING);
        append(encoding_ == Encoding::Utf16 ? kUtf16Mark : kUtf8Mark);
    }
    return open();
}

bool LogTargetDefault::acquireMutex() {
    if (mutexUsable_) {
        const DWORD result =
            fileMutex_ ? WaitForSingleObject(fileMutex_.get(), INFINITE) : WAIT_FAILED;
        mutexUsable_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
    return mutexUsable_;
}

void LogTargetDefault::append(std::string_view bytes) const {
    DWORD written = 0;
    SetFilePointer(file_.get(), 0, nullptr, FILE_END);
    WriteFile(file_.get(), bytes.data(), bytes.size(), &written, nullptr);
}

std::wstring LogTargetDefault::stampedPath() const {
    wchar_t date[32] = L"";
    wchar_t time[32] = L"";
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, L"M-d-yyyy", date, std::size(date));
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_FORCE24HOURFORMAT, nullptr, L"hh'-'mm'-'ss", time,
                   std::size(time));
    return withoutExtension(filePath_) + L' ' + date + L' ' + time +
           PathFindExtensionW(filePath_.c_str());
}

}  // namespace k7::qebo
