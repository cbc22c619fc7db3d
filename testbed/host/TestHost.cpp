#include "testbed/host/TestHost.h"

#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <utility>

#include "utils/StringUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7::testbed {
namespace {

constexpr auto kOvertakeAfter = 500ms;

// The callbacks carry no context, and the library keeps the log callback after finalize.
std::atomic<TestHost*> current;

ContainerMessage toLibrary(const std::wstring& name, const std::wstring& payload,
                           const std::wstring& sourceID) {
    return {.targetType = targetType::kApplet,
            .targetID = applet::kLibrary,
            .targetVersion = applet::kVersion,
            .sourceID = sourceID,
            .sourceVersion = applet::kVersion,
            .message = name,
            .xmlData = payload};
}

}  // namespace

TestHost::TestHost(Library library) : library_{std::move(library)} {
    current = this;
}

TestHost::~TestHost() {
    // Comes before current is cleared, because the library may still send while it finalizes, and
    // onSend needs the host.
    finalize();
    current = nullptr;
}

void TestHost::on(const std::wstring& receiver, const std::wstring& name, Handler handler) {
    const std::lock_guard lock{mutex_};
    handlers_[{receiver, name}] = std::move(handler);
}

void TestHost::on(const std::wstring& receiver, const std::wstring& name,
                  const std::wstring& reply) {
    on(receiver, name, [reply](const Message&) { return reply; });
}

void TestHost::onAny(const std::wstring& receiver, Handler handler) {
    // Stored under the name that serve falls back to when it finds no handler for the exact one.
    on(receiver, L"", std::move(handler));
}

std::wstring TestHost::launchXml(const StringMap& arguments) {
    StringMap all = arguments;
    // insert leaves a key that is already there, so an argument from the test wins over the
    // default here.
    all.insert({{L"appletID", applet::kLibrary},
                {L"appletVersion", applet::kVersion},
                {L"appletInstanceID", kInstanceID},
                {L"appletDIR", L"C:\\Tessaly\\bin"}});
    return XmlElement{L"CommandLineArguments"}.addAll(all).toString();
}

void TestHost::initialize(const std::wstring& launchXml) {
    const HostCallbacks callbacks{.send = onSend, .log = onLog};
    initialized_ = true;
    library_.initialize(launchXml.c_str(), &callbacks);
}

void TestHost::finalize() {
    // The exchange lets one initialize lead to one finalize at most, also when the destructor or
    // finalizeOnMainThread comes after an earlier call.
    if (std::exchange(initialized_, false)) library_.finalize();
    std::unique_lock lock{mutex_};
    settled_.wait(lock, [&] { return pending_ == 0; });
}

std::wstring TestHost::send(const std::wstring& name, const std::wstring& payload,
                            const std::wstring& sourceID) {
    return send(toLibrary(name, payload, sourceID));
}

std::wstring TestHost::send(const ContainerMessage& message) {
    recordReceived(message);
    const MessageRecord record = message.toHostRecord();
    ReplyReleaseFn release = nullptr;
    const wchar_t* answer = library_.processMessage(&record, &release);
    // Copied before release runs, since the text belongs to the library and may be gone
    // afterwards. A null answer becomes an empty string.
    std::wstring copy = answer ? answer : L"";
    if (release) release(answer);
    return copy;
}

void TestHost::post(const std::wstring& name, const std::wstring& payload,
                    const std::wstring& sourceID) {
    ContainerMessage message = toLibrary(name, payload, sourceID);
    message.isAsync = true;
    post(message);
}

void TestHost::post(const ContainerMessage& message) {
    // counted runs here on the caller's thread, not later on the inbound one, so a settle right
    // after post already waits for this call.
    inbound_.post([this, call = counted([this, message] { send(message); })] {
        calls_.remove_if(
            [](auto& earlier) { return earlier.wait_for(0s) == std::future_status::ready; });
        // Waiting up to 500 ms keeps the order: a call that takes 20 ms ends before the next one
        // starts, while a blocked one runs on beside it. The future has to be kept in calls_,
        // because the destructor of a future from std::async blocks until its task ends.
        calls_.emplace_back(std::async(std::launch::async, call)).wait_for(kOvertakeAfter);
    });
}

void TestHost::settle() {
    std::unique_lock lock{mutex_};
    // A post made while another task is served is counted before that task's own count drops, so
    // zero means that the whole chain has ended.
    if (!settled_.wait_for(lock, kPatience, [&] { return pending_ == 0; })) {
        throw std::runtime_error{"the host did not come to rest, after:\n" + tail()};
    }
}

const wchar_t* TestHost::onSend(const MessageRecord* record, ReleaseFn* release) {
    const std::wstring reply = current.load()->route({ContainerMessage::fromHostRecord(*record)});
    // An empty reply goes out as null, with release left as it was. Other replies are malloc
    // copies that the library gives back through the function set here.
    if (reply.empty()) return nullptr;
    *release = [](const wchar_t* text) { std::free(const_cast<wchar_t*>(text)); };
    return _wcsdup(reply.c_str());
}

void TestHost::onLog(int32_t level, const wchar_t* module, const wchar_t* component,
                     const wchar_t* /*tag1*/, const wchar_t* /*tag2*/, const wchar_t* format, ...) {
    TestHost* host = current;
    if (!host) return;
    va_list arguments;
    va_start(arguments, format);
    // Measures first: "%d ms" with 250 needs 6 characters. A failed measurement gives -1, which
    // becomes an empty text. Measuring uses up the argument list, so it is started again for the
    // formatting.
    std::wstring text(std::max(_vscwprintf(format, arguments), 0), L'\0');
    va_end(arguments);
    va_start(arguments, format);
    _vsnwprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    host->recordLog({level, module, component, text});
}

std::wstring TestHost::route(const Message& message) {
    if (!message.isAsync) {
        recordSent(message);
        return message.mainThread ? serveOnMainThread(message) : serve(message);
    }

    // Counted from before it is recorded, so that a test that saw it can settle on its effects.
    const auto routed = counted([] {});
    recordSent(message);
    if (message.receiver() == applet::kLibrary) {
        post(message);
    } else {
        (message.mainThread ? mainThread_ : delivery_).post(counted([=, this] { serve(message); }));
    }
    // The delivery has its own count by now, so dropping this one cannot bring pending_ to zero
    // before it is served: the count goes from 1 to 2, back to 1, and to 0 at the end. The sender
    // gets "true" whatever the handler replies.
    routed();
    return L"true";
}

std::wstring TestHost::serveOnMainThread(const Message& message) {
    // Queuing the message and waiting for it here would make the main thread wait for itself.
    if (mainThread_.isCurrentThread()) return serve(message);
    // A call goes from Queued to Serving and Served, or from Queued to Refused. The stage changes
    // under mutex_, so the main thread cannot start a call that its sender has given up.
    enum class Stage { Queued, Serving, Served, Refused };
    struct Call {
        Stage stage = Stage::Queued;
        std::wstring reply;
    };
    // Shared, because the queued task outlives this function when the call is refused, and must
    // still find the stage.
    const auto call = std::make_shared<Call>();
    mainThread_.post([this, call, message] {
        {
            const std::lock_guard lock{mutex_};
            if (call->stage != Stage::Queued) return;
            call->stage = Stage::Serving;
        }
        // Runs without the lock, as serve takes mutex_ itself and a handler may take long.
        std::wstring reply = serve(message);
        const std::lock_guard lock{mutex_};
        call->reply = std::move(reply);
        call->stage = Stage::Served;
        mainThreadChanged_.notify_all();
    });

    std::unique_lock lock{mutex_};
    // A call that is already being served is waited for even during finalize; one that is still
    // queued is not, since the main thread may not get to it before finalize ends.
    mainThreadChanged_.wait(lock, [&] {
        return call->stage == Stage::Served ||
               (call->stage == Stage::Queued && isFinalizingOnMainThread_);
    });
    if (call->stage == Stage::Served) return std::move(call->reply);
    call->stage = Stage::Refused;
    return {};
}

void TestHost::finalizeOnMainThread() {
    const auto mark = [this](bool isFinalizing) {
        const std::lock_guard lock{mutex_};
        isFinalizingOnMainThread_ = isFinalizing;
        mainThreadChanged_.notify_all();
    };
    // Wakes the senders that already wait; later ones see the flag in their first check. Unlike
    // finalize, this does not wait for pending_, because counted deliveries may sit in the main
    // thread's queue behind the very task that runs this.
    mark(true);
    if (std::exchange(initialized_, false)) library_.finalize();
    mark(false);
}

std::string TestHost::backlog() const {
    return "the host holds " + std::to_string(mainThread_.waiting()) +
           " tasks for its main thread, " + std::to_string(delivery_.waiting()) +
           " deliveries to applets and " + std::to_string(inbound_.waiting()) +
           " posts to the library";
}

std::unique_ptr<TestHost::MainThreadHold> TestHost::holdMainThread() {
    return std::make_unique<MainThreadHold>(*this);
}

// Exceptions end here as faults, so they neither pass through the library's frames nor keep
// counted from lowering pending_.
std::wstring TestHost::serve(const Message& message) try {
    if (message.receiver() == applet::kLibrary) return send(message);
    std::unique_lock lock{mutex_};
    auto found = handlers_.find({message.receiver(), message.message});
    if (found == handlers_.end()) found = handlers_.find({message.receiver(), L""});
    if (found == handlers_.end()) return {};
    // A copy, since on may replace the entry once the lock is gone. The handler runs unlocked and
    // so may call the host itself.
    const Handler handler = found->second;
    lock.unlock();
    return handler(message);
} catch (const std::exception& exception) {
    recordFault(L"serving " + message.message + L": " +
                StringUtils::UTF8StringToWide(exception.what()));
    return {};
}

// The count rises now and falls when the returned task has run, so that task must run exactly
// once, or settle times out and finalize waits on.
std::function<void()> TestHost::counted(std::function<void()> task) {
    const std::lock_guard lock{mutex_};
    ++pending_;
    return [this, task = std::move(task)] {
        task();
        const std::lock_guard lock{mutex_};
        if (--pending_ == 0) settled_.notify_all();
    };
}

struct TestHost::MainThreadHold::Tasks {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool isHeld = false;
    bool isReleased = false;
};

TestHost::MainThreadHold::MainThreadHold(TestHost& host)
    : host_{host}, tasks_{std::make_shared<Tasks>()} {
    // Tasks posted earlier run first, so the constructor returns after them, when this one has set
    // isHeld.
    host_.mainThread_.post([tasks = tasks_] {
        std::unique_lock lock{tasks->mutex};
        tasks->isHeld = true;
        tasks->changed.notify_all();
        for (;;) {
            tasks->changed.wait(lock, [&] { return tasks->isReleased || !tasks->queue.empty(); });
            // Waking with an empty queue means released. Calls queued before the release still run
            // first.
            if (tasks->queue.empty()) return;
            const auto task = std::move(tasks->queue.front());
            tasks->queue.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    });
    std::unique_lock lock{tasks_->mutex};
    tasks_->changed.wait(lock, [&] { return tasks_->isHeld; });
}

TestHost::MainThreadHold::~MainThreadHold() {
    const std::lock_guard lock{tasks_->mutex};
    tasks_->isReleased = true;
    tasks_->changed.notify_all();
}

std::optional<std::wstring> TestHost::MainThreadHold::send(const std::wstring& name,
                                                           const std::wstring& payload,
                                                           Milliseconds patience) {
    // The reply is shared, and the name and payload are copied, because the call may go on after
    // the patience has run out and this function has returned.
    const auto reply = std::make_shared<std::wstring>();
    const bool hasAnswered = runOnMainThread(
        [&host = host_, reply, name, payload] { *reply = host.send(name, payload); }, patience);
    return hasAnswered ? std::optional{*reply} : std::nullopt;
}

bool TestHost::MainThreadHold::finalize(Milliseconds patience) {
    return runOnMainThread([&host = host_] { host.finalizeOnMainThread(); }, patience);
}

bool TestHost::MainThreadHold::runOnMainThread(std::function<void()> task, Milliseconds patience) {
    // std::function needs something it can copy, and a packaged_task can just be moved, hence the
    // shared pointer. An exception from the task is kept in the future, and done.get() throws it
    // on the caller's thread.
    const auto packaged = std::make_shared<std::packaged_task<void()>>(std::move(task));
    auto done = packaged->get_future();
    {
        const std::lock_guard lock{tasks_->mutex};
        tasks_->queue.emplace_back([packaged] { (*packaged)(); });
        tasks_->changed.notify_all();
    }
    // Gives up the waiting, not the task: it stays queued or running.
    if (done.wait_for(patience) != std::future_status::ready) return false;
    done.get();
    return true;
}

}  // namespace k7::testbed
