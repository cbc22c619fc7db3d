#pragma once

#include "utils/Handle.h"
#include "utils/log/LogTargetBase.h"

namespace k7::qebo {

// A log file that several processes may share. It rolls over beyond 10 MiB and never takes a
// secret. Choose the file before any thread logs to it.
class LogTargetDefault : public LogTargetBase {
public:
    enum class Encoding { Utf8 = 0, Utf16 = 1 };

    explicit LogTargetDefault(std::string_view name = "KWE", Encoding encoding = Encoding::Utf16);

    // A switch file in the temporary folder lowers the level: the log's own name or "kwe", with
    // the extension ".trace" or ".debug".
    void setLogLevel(LogLevel level);
    // An empty name keeps the present one, and an empty folder means the temporary folder.
    bool setLogFile(const std::wstring& fileName, const std::wstring& folder);

    bool start() override;
    bool stop() override;
    void write(const LogLine& line) override;

private:
    bool open();
    void moveAsideUnlessMarked() const;
    bool checkSize();
    bool acquireMutex();
    void append(std::string_view bytes) const;
    std::wstring stampedPath() const;

    const Encoding encoding_;
    std::wstring fileName_ = L"QEBO.log";
    std::wstring filePath_;
    Handle file_;
    Handle fileMutex_;
    bool usable_ = true;
    bool started_ = false;
    bool mutexUsable_ = true;
    int64_t lastSizeCheck_ = 0;
    int64_t lastLineTime_ = 0;
};

}  // namespace k7::qebo
