/*
 * Records the messages and log lines under one mutex, and lets a test wait for them. recordSent
 * and recordLog append an entry and signal changed_, on which take searches the entries again and
 * marks its match as handed out. The sent and logged queries read the same entries without regard
 * to that mark. Alongside, narrate keeps the latest lines as text, which take adds to its error
 * when nothing came.
 */
#include "testbed/host/Transcript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "utils/StringUtils.h"

namespace k7::testbed {
namespace {

constexpr size_t kTailLines = 60;
constexpr size_t kLongestLine = 400;

bool contains(const std::wstring& text, const std::wstring& fragment) {
    return text.find(fragment) != text.npos;
}

}  // namespace

// The variable's presence decides, not its value, so K7_VERBOSE=0 asks for everything too.
Transcript::Transcript()
    : echo_{std::getenv("K7_VERBOSE") != nullptr ? Echo::Everything : Echo::Nothing} {}

// The condition runs with mutex_ held, so it must not call back into the transcript. A wait that
// fails marks nothing.
template <typename T>
T Transcript::take(std::vector<Entry<T>>& entries, const std::wstring& what,
                   const std::function<bool(const T&)>& condition) {
    std::unique_lock lock{mutex_};
    auto found = entries.end();
    const bool came = changed_.wait_for(lock, kPatience, [&] {
        // Searched from the start at each wake-up, because an entry added meanwhile may have moved
        // the others in memory and left an older iterator invalid.
        found = std::ranges::find_if(
            entries, [&](const auto& entry) { return !entry.handedOut && condition(entry.item); });
        return found != entries.end();
    });
    if (!came) {
        // tail locks mutex_ itself.
        lock.unlock();
        throw std::runtime_error{"waited in vain for " + StringUtils::wideToUTF8String(what) +
                                 ", after:\n" + tail()};
    }
    found->handedOut = true;
    // Returns a copy; the entry stays, so sent and logLines still show it.
    return found->item;
}

Message Transcript::waitFor(const std::wstring& name) {
    return waitFor(name, [](const Message&) { return true; });
}

Message Transcript::waitFor(const std::wstring& receiver, const std::wstring& name) {
    return waitFor(name, [&](const Message& message) { return message.receiver() == receiver; });
}

Message Transcript::waitFor(const std::wstring& name, const Condition& condition) {
    return take<Message>(messages_, L"the message " + name, [&](const Message& message) {
        return message.message == name && condition(message);
    });
}

LogLine Transcript::waitForLog(const std::wstring& fragment) {
    return take<LogLine>(log_, L"the log line " + fragment,
                         [&](const LogLine& line) { return contains(line.text, fragment); });
}

// A copy, so a test can go through it while the library sends more.
std::vector<Message> Transcript::sent() const {
    const std::lock_guard lock{mutex_};
    std::vector<Message> messages;
    for (const auto& entry : messages_) messages.push_back(entry.item);
    return messages;
}

std::vector<Message> Transcript::sent(const std::wstring& name) const {
    auto messages = sent();
    std::erase_if(messages, [&](const Message& message) { return message.message != name; });
    return messages;
}

std::vector<Message> Transcript::sent(const std::wstring& receiver,
                                      const std::wstring& name) const {
    auto messages = sent(name);
    std::erase_if(messages, [&](const Message& message) { return message.receiver() != receiver; });
    return messages;
}

std::vector<LogLine> Transcript::logLines() const {
    const std::lock_guard lock{mutex_};
    std::vector<LogLine> lines;
    for (const auto& entry : log_) lines.push_back(entry.item);
    return lines;
}

bool Transcript::logged(const std::wstring& fragment) const {
    const std::lock_guard lock{mutex_};
    return std::ranges::any_of(
        log_, [&](const auto& entry) { return contains(entry.item.text, fragment); });
}

size_t Transcript::timesLogged(const std::wstring& fragment) const {
    const std::lock_guard lock{mutex_};
    return std::ranges::count_if(
        log_, [&](const auto& entry) { return contains(entry.item.text, fragment); });
}

// tail_ stays as well, so a later failure still shows what went before.
void Transcript::clear() {
    const std::lock_guard lock{mutex_};
    messages_.clear();
    log_.clear();
}

StringList Transcript::faults() const {
    const std::lock_guard lock{mutex_};
    return faults_;
}

std::string Transcript::tail() const {
    const std::lock_guard lock{mutex_};
    std::string text;
    for (const std::string& line : tail_) text += line;
    return text;
}

void Transcript::setEcho(Echo echo) {
    const std::lock_guard lock{mutex_};
    echo_ = echo;
}

void Transcript::recordSent(const Message& message) {
    const std::lock_guard lock{mutex_};
    messages_.push_back({message});
    // narrate also signals changed_, which wakes a take that waits for this message.
    narrate(L"  <- " + message.message + L" to " + message.receiver() + L' ' + message.xmlData);
}

void Transcript::recordReceived(const ContainerMessage& message) {
    const std::lock_guard lock{mutex_};
    // Cut here so that a large payload is not copied whole into the line; narrate cuts the
    // finished line once more.
    narrate(L"  -> " + message.message + L' ' + message.xmlData.substr(0, kLongestLine));
}

void Transcript::recordLog(const LogLine& line) {
    // Both checks come before the lock, as recordFault takes it itself. One line can give two
    // faults.
    if (contains(line.text, kSecretMark)) recordFault(L"a secret was logged: " + line.text);
    if (line.text.starts_with(L"Caught an exception")) recordFault(line.text);
    std::vector<std::function<void()>> actions;
    {
        const std::lock_guard lock{mutex_};
        log_.push_back({line});
        // Signalled here because a line below level 30 reaches narrate just when everything is
        // echoed. Otherwise it is kept in log_ but not in the tail.
        changed_.notify_all();
        if (echo_ == Echo::Everything || line.level >= 30) {
            narrate(L"     [" + std::to_wstring(line.level) + L"] " + line.component + L": " +
                    line.text);
        }
        for (const auto& [fragment, action] : logActions_) {
            if (contains(line.text, fragment)) actions.push_back(action);
        }
    }
    // The actions run on copies and without the lock, so one that blocks this thread does not stop
    // other threads from logging, and it may use the transcript itself.
    for (const auto& action : actions) action();
}

void Transcript::onLogged(const std::wstring& fragment, std::function<void()> action) {
    const std::lock_guard lock{mutex_};
    logActions_.emplace_back(fragment, std::move(action));
}

void Transcript::recordFault(const std::wstring& fault) {
    const std::lock_guard lock{mutex_};
    faults_.push_back(fault);
}

// The caller holds mutex_, which guards tail_ and echo_.
void Transcript::narrate(const std::wstring& line) {
    tail_.push_back(StringUtils::wideToUTF8String(line.substr(0, kLongestLine)) + '\n');
    if (echo_ != Echo::Nothing) {
        std::fputs(tail_.back().c_str(), stdout);
        // Flushed line by line, so the output is complete up to the point where a test hangs or
        // crashes.
        std::fflush(stdout);
    }
    // The 61st line pushes out the first.
    if (tail_.size() > kTailLines) tail_.pop_front();
    changed_.notify_all();
}

}  // namespace k7::testbed
