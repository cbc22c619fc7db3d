#pragma once

#include <future>
#include <list>
#include <optional>

#include "testbed/host/Library.h"
#include "testbed/host/TaskQueue.h"
#include "testbed/host/Transcript.h"

namespace k7::testbed {

// Stands in for the container: it drives the library through its exports, routes what the library
// sends to the stand-in applets, and keeps the transcript. One at a time; callable from any thread.
//
// A synchronous message is served on the sender's thread and an asynchronous one on a delivery
// thread, or either on the main thread when it asks for that. Messages that the library addresses
// to itself come back through processMessage. While finalize runs on the main thread, a synchronous
// message that waits for the main thread is refused with the empty reply, since finalize may be
// joining its sender.
class TestHost : public Transcript {
public:
    using Handler = std::function<std::wstring(const Message&)>;
    class MainThreadHold;

    static constexpr auto kInstanceID = L"instance-1";

    explicit TestHost(Library library);
    ~TestHost();

    // Serves one name of one receiver (see Message::receiver), in place of an earlier handler.
    // Handlers run on several threads at once, and must live until finalize has returned.
    void on(const std::wstring& receiver, const std::wstring& name, Handler handler);
    void on(const std::wstring& receiver, const std::wstring& name, const std::wstring& reply);
    // Serves the receiver's other names. Without it they get no reply.
    void onAny(const std::wstring& receiver, Handler handler);

    // The "CommandLineArguments" document, with the library's identity and these children.
    static std::wstring launchXml(const StringMap& arguments = {});
    void initialize(const std::wstring& launchXml = TestHost::launchXml());
    // Also waits for the deliveries under way. Doing it again does nothing.
    void finalize();

    // Calls the library on this thread and returns its answer.
    std::wstring send(const std::wstring& name, const std::wstring& payload = {},
                      const std::wstring& sourceID = applet::kNativeUI);
    std::wstring send(const ContainerMessage& message);
    // Calls it on another thread. Posts arrive in order, but one that blocks is overtaken.
    void post(const std::wstring& name, const std::wstring& payload = {},
              const std::wstring& sourceID = applet::kNativeUI);
    void post(const ContainerMessage& message);

    // Waits until every asynchronous message so far, and all that they caused, has been served.
    void settle();

    // How many deliveries wait in each of the host's queues: a report of a call that is stuck says
    // whether the host was behind, or the library.
    std::string backlog() const;

    // Returns once the main thread is held (see MainThreadHold).
    std::unique_ptr<MainThreadHold> holdMainThread();

private:
    static const wchar_t* onSend(const MessageRecord* record, ReleaseFn* release);
    static void onLog(int32_t level, const wchar_t* module, const wchar_t* component,
                      const wchar_t* tag1, const wchar_t* tag2, const wchar_t* format, ...);

    std::wstring route(const Message& message);
    std::wstring serveOnMainThread(const Message& message);
    std::wstring serve(const Message& message);
    void finalizeOnMainThread();
    // Makes a task that settle waits for.
    std::function<void()> counted(std::function<void()> task);

    const Library library_;
    bool initialized_ = false;

    std::mutex mutex_;
    std::condition_variable settled_;
    std::map<std::pair<std::wstring, std::wstring>, Handler> handlers_;
    int pending_ = 0;
    std::condition_variable mainThreadChanged_;
    bool isFinalizingOnMainThread_ = false;

    std::list<std::future<void>> calls_;  // Only the inbound thread touches it.
    TaskQueue mainThread_;
    TaskQueue delivery_;
    TaskQueue inbound_;
};

// Keeps the host's main thread inside one task for as long as it lives, as a window procedure keeps
// it while it serves the user's click: what the library sends for the main thread waits meanwhile,
// and the hold's own calls run on the main thread ahead of it. Callable from any thread.
class TestHost::MainThreadHold {
public:
    explicit MainThreadHold(TestHost& host);
    MainThreadHold(const MainThreadHold&) = delete;
    MainThreadHold& operator=(const MainThreadHold&) = delete;
    // Lets the main thread go on, to what waits for it.
    ~MainThreadHold();

    // Calls the library on the main thread, as TestHost::send does. Nothing when it has not
    // answered within the patience: the main thread is then stuck inside the library.
    std::optional<std::wstring> send(const std::wstring& name, const std::wstring& payload = {},
                                     Milliseconds patience = kPatience);
    // Calls finalize on the main thread. False when it has not returned within the patience.
    bool finalize(Milliseconds patience = kPatience);

private:
    struct Tasks;

    bool runOnMainThread(std::function<void()> task, Milliseconds patience);

    TestHost& host_;
    // Shared with the main thread's task, which may outlive the hold when a call is stuck.
    std::shared_ptr<Tasks> tasks_;
};

}  // namespace k7::testbed
