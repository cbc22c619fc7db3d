#pragma once

#include <deque>
#include <functional>

#include "testbed/host/Message.h"
#include "testbed/host/SlimLock.h"

namespace k7::testbed {

// Every token, secret and password of the test bed holds this text, so that a leak can be seen.
constexpr const wchar_t* kSecretMark = L"s3cr3t";

// How long a wait for something that should happen goes on before it throws.
constexpr auto kPatience = 30s;

// All that the library sent and logged, to look at and to wait for. Callable from any thread.
class Transcript {
public:
    using Condition = std::function<bool(const Message&)>;

    // Each message is handed out once, so a second wait gets the second match. They throw
    // std::runtime_error, with the end of the conversation, when nothing comes.
    Message waitFor(const std::wstring& name);
    Message waitFor(const std::wstring& receiver, const std::wstring& name);
    Message waitFor(const std::wstring& name, const Condition& condition);
    LogLine waitForLog(const std::wstring& fragment);

    std::vector<Message> sent() const;
    std::vector<Message> sent(const std::wstring& name) const;
    std::vector<Message> sent(const std::wstring& receiver, const std::wstring& name) const;
    std::vector<LogLine> logLines() const;
    bool logged(const std::wstring& fragment) const;
    // How many lines hold the fragment.
    size_t timesLogged(const std::wstring& fragment) const;

    // Runs the action on the logging thread, before the library goes on, each time it logs a line
    // that holds the fragment: a way to hold a thread of the library at a known point.
    void onLogged(const std::wstring& fragment, std::function<void()> action);

    // Forgets the messages and log lines so far, but not the faults.
    void clear();
    // Log lines that hold a secret or report an exception, and exceptions of stand-ins.
    StringList faults() const;
    // The last lines of the conversation, for a failure's report.
    std::string tail() const;
    // What is printed as it happens. The variable K7_VERBOSE asks for everything.
    enum class Echo {
        Nothing,
        // The messages both ways, and the log lines from level 30 up.
        Conversation,
        // Every log line too.
        Everything
    };
    void setEcho(Echo echo);

protected:
    Transcript();

    void recordSent(const Message& message);
    void recordReceived(const ContainerMessage& message);
    void recordLog(const LogLine& line);
    void recordFault(const std::wstring& fault);

private:
    template <typename T>
    struct Entry {
        T item;
        bool handedOut = false;
    };

    template <typename T>
    T take(std::vector<Entry<T>>& entries, const std::wstring& what,
           const std::function<bool(const T&)>& condition);
    void narrate(const std::wstring& line);

    // The library logs from many threads at once.
    mutable SlimLock mutex_;
    SlimCondition changed_;
    std::vector<Entry<Message>> messages_;
    std::vector<Entry<LogLine>> log_;
    StringList faults_;
    std::vector<std::pair<std::wstring, std::function<void()>>> logActions_;
    std::deque<std::string> tail_;
    Echo echo_;
};

}  // namespace k7::testbed
