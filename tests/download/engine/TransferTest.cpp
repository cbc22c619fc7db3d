// Downloads that go well, and the interface around them.
#include <filesystem>
#include <set>

#include "download/XJTHelper.h"
#include "testbed/host/TestClock.h"
#include "testbed/net/Peers.h"
#include "tests/download/engine/EngineFixture.h"
#include "utils/StringUtils.h"
#include "utils/http/HttpRequest.h"
#include "utils/http/WinHttp.h"
#include "utils/threads/Guarded.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {
namespace {

using namespace testbed;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

using Transfer = EngineFixture;

TEST_F(Transfer, FetchesEachSegmentOnceAndReportsIt) {
    input.preferences.headers = {{L"x-api-key", L"key"}};
    beginAfresh();
    expectComplete();

    EXPECT_THAT(rangesAsked(), ElementsAre(Range{0, 65535}, Range{65536, 131071},
                                           Range{131072, 196607}, Range{196608, 229375}));
    // The last GET is one of the transfer itself, so the caller's header must reach these requests
    // too.
    const HttpCall call = server.calls("GET").back();
    EXPECT_EQ(call.header("x-api-key"), "key");
    // Neither value was set by the test; both are what the engine sends by default.
    EXPECT_EQ(call.header("user-agent"), "Tessaly");
    EXPECT_EQ(call.header("referer"), "Orvex.referer");
    EXPECT_EQ(progress().bytesDone, content.size());
    EXPECT_THAT(events.all<std::wstring>(DLEEvent::RemoteFileKnown),
                ElementsAre(L"The value of ETAG for the file is \"v1\""));
    EXPECT_THAT(events.all<std::wstring>(DLEEvent::Complete), ElementsAre(target()));

    // A finished download cannot simply be started again, and the attempt must not disturb its
    // state.
    EXPECT_EQ(downloader.start(), DLEStatus::Failed);
    EXPECT_EQ(progress().state, DLEState::Complete);
    // The same downloader must not remember the first file's size.
    serve(randomBytes(1, 2));
    beginAfresh();
    expectComplete();
}

TEST_F(Transfer, FetchesFromNginxOverTls) {
    content = randomBytes(5 << 20);
    writeBytes(std::wstring{kNginxFolder} + L"\\file.bin", content);
    // Assigning a whole new input drops the fixture's preferences, so this download runs with the
    // defaults. The scheme in capitals must still lead to TLS.
    input = {.serverFullPath = L"HTTPS://files.test/file.bin", .targetDirectory = folder};
    begin();
    expectComplete();
    // The default segment size cuts 5 MiB into three pieces.
    EXPECT_EQ(events.all<DLESegment>(DLEEvent::SegmentWritten).size(), 3u);
    EXPECT_EQ(events.all<DLEQueueCounts>(DLEEvent::Queues).at(0).activeWorkers, 2u);
}

TEST_F(Transfer, FetchesAPartOfTheFile) {
    // Without a length the part reaches to the end of the file.
    input.preferences.partStart = 100;
    begin();
    expectComplete(content.substr(100));

    downloader.stop();
    // 100 + (229376 - 99) = 229377, one byte beyond the end of the file.
    input.preferences.partLength = content.size() - 99;
    ASSERT_EQ(downloader.init(input), DLEStatus::Ok);
    // init() accepted the part; it is start() that refuses it.
    EXPECT_EQ(downloader.start(), DLEStatus::Failed);
    EXPECT_EQ(downloader.getErrorInfo().code, DLEError::InvalidInput);

    // The same part is refused for another reason now, as a single stream cannot fetch a part.
    input.preferences.singleStream = true;
    ASSERT_EQ(downloader.setPreferences(input.preferences), DLEStatus::Ok);
    EXPECT_EQ(downloader.start(), DLEStatus::Failed);
    EXPECT_EQ(downloader.getErrorInfo().code, DLEError::PartNotSupported);
}

TEST_F(Transfer, StreamsFromAServerWithoutRanges) {
    // A whole number of segments, a few bytes more, and an empty file.
    for (const size_t size : {2 * kSegment, 2 * kSegment + 5, 0u}) {
        SCOPED_TRACE(size);
        content = randomBytes(size);
        // The header promises ranges, but this fixed answer does not honour them. The engine has
        // to go by the answer and not by the promise.
        server.on("*", kPath, HttpReply{.body = content, .headers = {{"Accept-Ranges", "bytes"}}});
        beginAfresh();
        expectComplete();
        // Rounded up: 131072 bytes give two segments, 131077 give three, and an empty file gives
        // none.
        EXPECT_EQ(events.all<DLESegment>(DLEEvent::SegmentDownloaded).size(),
                  (size + kSegment - 1) / kSegment);
        EXPECT_FALSE(server.calls("GET").back().range());
    }
}

// Even a busy server: its answer to the probe is not asked for again.
TEST_F(Transfer, StreamsWhenTheServerRefusesTheRangeProbe) {
    // The probe asks for the last two bytes, so only requests that start there are refused. A
    // hundred refusals are more than enough to expose a repeated probe.
    spoil(content.size() - 2, 100, [](HttpReply& reply) { reply.status = 503; });
    beginAfresh();
    expectComplete();
    const std::vector<HttpCall> gets = server.calls("GET");
    // One probe and one stream.
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].range(), Range(content.size() - 2, content.size() - 1));
    EXPECT_FALSE(gets[1].range());
}

TEST_F(Transfer, UnpacksOnlyAWholeGzipStream) {
    input.preferences.singleStream = true;
    const std::string packed = gzipped(content);
    // The answer is chunked, so it carries no length from which the engine could tell that
    // something is missing.
    const auto answer = [&](const std::string& body, const char* encoding) {
        server.on(
            "GET", kPath,
            HttpReply{.body = body, .headers = {{"Content-Encoding", encoding}}, .chunked = true});
        beginAfresh();
    };
    answer(packed, "gzip");
    expectComplete();
    // A single stream needs neither the size nor a probe, so its one GET is the only request.
    ASSERT_EQ(server.calls().size(), 1u);
    EXPECT_EQ(server.calls()[0].header("accept-encoding"), "gzip");

    // The encoding is compared with its case: "GZIP" is not unpacked, and the file holds the
    // packed bytes.
    answer(packed, "GZIP");
    expectComplete(packed);

    // A gzip stream ends with eight bytes of checksum and length. Without its last 20 bytes it
    // lacks these and some of the data.
    answer(packed.substr(0, packed.size() - 20), "gzip");
    // The transfer itself had no error; it is the finishing step that fails.
    expectEnd(DLEState::FinishingFailed, DLEError::None);
    EXPECT_FALSE(exists(target()));
}

TEST_F(Transfer, LeavesAnExistingTargetAlone) {
    writeBytes(target(), "old");
    begin();
    // The existing target is noticed only at the end, when the partial file should take its name.
    // The complete content therefore stays in the partial file.
    expectEnd(DLEState::FinishingFailed, DLEError::TargetExists);
    EXPECT_EQ(readBytes(target()), "old");
    EXPECT_TRUE(readBytes(partial()) == content);
}

TEST_F(Transfer, RefusesOperationsInTheWrongState) {
    DLEProgress now;
    EXPECT_EQ(downloader.getProgress(now), DLEStatus::NotRunning);
    EXPECT_EQ(downloader.start(), DLEStatus::NotInitialised);
    // An input without an address is refused.
    EXPECT_EQ(downloader.init({}), DLEStatus::Failed);

    // Keeps the download running while the calls below are tried.
    spoil(0, 1, mishap(Mishap::Stall, 10));
    begin();
    EXPECT_EQ(downloader.init(input), DLEStatus::AlreadyDone);
    EXPECT_EQ(downloader.start(), DLEStatus::AlreadyDone);
    EXPECT_EQ(downloader.setPreferences({}), DLEStatus::Running);
    // Resuming a running download does no harm and reports success.
    EXPECT_EQ(downloader.resume(), DLEStatus::Ok);
    EXPECT_EQ(downloader.pause(), DLEStatus::Ok);
    EXPECT_EQ(downloader.pause(), DLEStatus::NotRunning);
    // Once paused, the downloader takes new preferences, but not a header value with a line break
    // that would add a second header.
    EXPECT_EQ(downloader.setPreferences({.headers = {{L"a", L"1\r\nb: 2"}}}),
              DLEStatus::InvalidParameter);
}

TEST_F(Transfer, KeepsItsLogOpenUntilTheLastUseHasEnded) {
    DLELibRef library;
    std::unique_ptr<DLEFileDownloader> other;
    // A downloader can be made only from a library reference that has been initialised.
    EXPECT_EQ(createFileDownloader(library, other), DLEStatus::InvalidParameter);
    EXPECT_EQ(initDLELib(library), DLEStatus::Ok);
    EXPECT_EQ(initDLELib(library), DLEStatus::AlreadyDone);
    // This reference is given up before the fixture's downloader does its work, which must still
    // reach the log.
    EXPECT_EQ(finalizeDLELib(library), DLEStatus::Ok);
    EXPECT_EQ(finalizeDLELib(library), DLEStatus::InvalidParameter);

    // The mark shows that the log was written after the release above. The token's value is the
    // part that must not appear there.
    input.serverFullPath += L"?mark=after&access_token=s3cr3t";
    // Otherwise the name would be taken from the address together with its query, and Windows
    // allows no question mark in a file name.
    input.targetFileName = L"file.bin";
    begin();
    expectComplete();
    std::string log = readBytes(temporaryFolder() + L"Tessaly\\OQZ\\OrvexDownload\\VAD.log");
    // Without the zero bytes, ASCII text that was written as UTF-16 can be found by a plain
    // search.
    std::erase(log, '\0');
    EXPECT_THAT(log, HasSubstr("mark=after"));
    EXPECT_THAT(log, Not(HasSubstr("s3cr3t")));
}

class TransferByHost : public EngineFixture {
protected:
    // The content is served by a second server, which is reached by host name, so that
    // redirections and proxies can be tested.
    TransferByHost() {
        web.serveFile(kPath, content);
        input.serverFullPath = L"http://www.test/dir/file.bin";
    }

    HttpServer web{HttpServer::kBehindNginx};
};

TEST_F(TransferByHost, NeverTakesItsHeadersFromHttpsToHttp) {
    // A redirection from HTTPS to plain HTTP. It is followed as long as the caller has set no
    // header of its own.
    web.on("*", "/moved",
           HttpReply{.status = 302, .headers = {{"Location", "http://www.test/dir/file.bin"}}});
    input.serverFullPath = L"https://www.test/moved";
    input.targetFileName = L"file.bin";
    input.preferences.singleStream = true;
    begin();
    expectComplete();

    // The first download did reach the target, so its calls must go before the check for an empty
    // list below.
    web.clear();
    input.preferences.headers = {{L"Authorization", L"Bearer s3cr3t"}};
    beginAfresh();
    expectEnd(DLEState::Failed, DLEError::Http);
    // It is not enough that the download fails: the target must not have been contacted at all.
    EXPECT_TRUE(web.calls("*", kPath).empty());
}

TEST_F(TransferByHost, TakesItsHeadersToItsOwnServerAlone) {
    // Prepares a download but does not start it, because some of the starts below are expected to
    // fail and their status is checked.
    const auto afresh = [&] {
        downloader.stop();
        testbed::removeAll(folder);
        web.clear();
        events.clear();
        EXPECT_EQ(downloader.init(input), DLEStatus::Ok);
    };
    const auto movedTo = [&](const std::string& location) {
        web.on("*", "www.test/moved",
               HttpReply{.status = 302, .headers = {{"Location", location}}});
        afresh();
    };
    input.serverFullPath = L"https://www.test/moved";
    input.targetFileName = L"file.bin";
    input.preferences.headers = {{L"Authorization", L"s3cr3t"}, {L"x-api-key", L"s3cr3t"}};
    // From here on the caller's list stands alone, without headers merged from before.
    input.preferences.replaceHeaders = true;

    // The set-up asks for the size first, and fails itself; a single stream fails in its job.
    movedTo("https://identity.test/dir/file.bin");
    // The segmented download is refused during the query for the size, so start() itself returns
    // the failure.
    EXPECT_EQ(downloader.start(), DLEStatus::Failed);
    EXPECT_EQ(downloader.getErrorInfo().code, DLEError::Http);
    EXPECT_THAT(web.calls("*", "identity.test/*"), IsEmpty());
    input.preferences.singleStream = true;
    movedTo("https://identity.test/dir/file.bin");
    ASSERT_EQ(downloader.start(), DLEStatus::Ok);
    expectEnd(DLEState::Failed, DLEError::Http);
    EXPECT_THAT(web.calls("*", "identity.test/*"), IsEmpty());

    for (const bool singleStream : {true, false}) {
        input.preferences.singleStream = singleStream;
        // A relative location stays on the same server, so the headers may go along.
        movedTo("/dir/file.bin");
        ASSERT_EQ(downloader.start(), DLEStatus::Ok);
        expectComplete();
        for (const HttpCall& call : web.calls("*", kPath)) {
            EXPECT_EQ(call.header("authorization"), "s3cr3t") << call.target;
        }
    }

    // A fragment alone names the resource that was asked for: each request is sent on once to
    // itself, and then served.
    auto asked = std::make_shared<Guarded<std::set<std::string>>>();
    // The key is the method with its range, such as "GET" and the range of the first segment. The
    // first request with a key is redirected and the second is served. The set is behind a lock
    // because segments are requested in parallel.
    web.on("*", "www.test/moved", [=, this](const HttpCall& call) {
        if (asked->lock()->insert(call.method + call.header("range")).second) {
            return HttpReply{.status = 302, .headers = {{"Location", "#part"}}};
        }
        return testbed::fileReply(call, content);
    });
    for (const bool singleStream : {false, true}) {
        input.preferences.singleStream = singleStream;
        // The second mode must meet the redirections anew.
        asked->set({});
        afresh();
        ASSERT_EQ(downloader.start(), DLEStatus::Ok) << downloader.getErrorInfo().extendedCode;
        expectComplete();
        const auto calls = web.calls("*", "/moved");
        // Each different request came exactly twice, once to be redirected and once to be served.
        EXPECT_EQ(calls.size(), 2 * asked->lock()->size());
        for (const HttpCall& call : calls) {
            // The fragment is not sent to the server, and the header is still there after the
            // redirection.
            EXPECT_EQ(call.target + ' ' + call.header("authorization"), "/moved s3cr3t");
        }
    }

    // Headers that hold no secret go wherever the server sends them.
    input.preferences.headers = {{L"User-Agent", L"Tessaly"}};
    movedTo("https://identity.test/dir/file.bin");
    ASSERT_EQ(downloader.start(), DLEStatus::Ok);
    expectComplete();
    EXPECT_THAT(web.calls("GET", "identity.test/*"), Not(IsEmpty()));

    // A redirection that names no place is the answer, as it is to the connector.
    input.preferences.singleStream = false;
    input.preferences.headers = {{L"Authorization", L"s3cr3t"}};
    downloader.stop();
    web.clear();
    // A 302 without a Location leaves nothing to follow, so its status is reported as the error.
    web.on("*", "www.test/moved", HttpReply{.status = 302});
    EXPECT_EQ(downloader.init(input), DLEStatus::Ok);
    EXPECT_EQ(downloader.start(), DLEStatus::Failed);
    EXPECT_EQ(downloader.getErrorInfo().extendedCode, 302);

    // As WinHTTP would: ten redirections, and not one more.
    downloader.stop();
    web.clear();
    // The address redirects to itself, so only a limit can end this.
    web.on("*", "www.test/moved", HttpReply{.status = 302, .headers = {{"Location", "/moved"}}});
    EXPECT_EQ(downloader.init(input), DLEStatus::Ok);
    EXPECT_EQ(downloader.start(), DLEStatus::Failed);
    // The first request and ten redirections.
    EXPECT_EQ(web.calls("*", "www.test/moved").size(), 11U);
}

TEST_F(TransferByHost, FindsTheProxyInAScript) {
    // The script names the proxy for any address it is asked about.
    server.on("GET", "/proxy.pac",
              HttpReply{.body = "function FindProxyForURL(u, h) { return 'PROXY " +
                                StringUtils::wideToUTF8String(kOpenProxy) + "'; }"});
    // Needs a name, because the object has to live until the download has ended.
    const BrowserProxy proxy{{.scriptUrl = server.url("/proxy.pac"), .autoDetect = true}};
    begin();
    expectComplete();
    // The Via header is added by the proxy, so it proves that the request took that way.
    EXPECT_THAT(web.calls("GET").back().header("via"), HasSubstr("tinyproxy"));
}

TEST_F(TransferByHost, PausesForProxyCredentialsAndResumesWithThem) {
    const BrowserProxy proxy{{.manualList = kGuardedProxy, .autoDetect = true}};
    input.bypassProxyAutoDetect = false;
    input.preferences.singleStream = true;
    ASSERT_EQ(downloader.init(input), DLEStatus::Ok);
    // The message is only a note: init() has succeeded, and the download can start.
    EXPECT_EQ(downloader.getErrorInfo().message, L"Failed to resolve machine proxy settings");
    ASSERT_EQ(downloader.start(), DLEStatus::Ok);
    // Missing credentials pause the download instead of ending it, so that they can be supplied
    // and the download resumed.
    expectEnd(DLEState::Paused, DLEError::ProxyAuthentication);

    input.preferences.proxyUser = kProxyUser;
    input.preferences.proxyPassword = kProxyPassword;
    ASSERT_EQ(downloader.setPreferences(input.preferences), DLEStatus::Ok);
    ASSERT_EQ(downloader.resume(), DLEStatus::Ok);
    expectComplete();
}

TEST_F(Transfer, GivesTheProxyCredentialsToAProxyAlone) {
    // Here the web server itself answers 407, without any proxy in between. A server that poses as
    // a proxy must not be given the credentials.
    server.on("*", kPath,
              HttpReply{.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"r\""}}});
    input.preferences.singleStream = true;
    input.preferences.proxyUser = kProxyUser;
    input.preferences.proxyPassword = kProxyPassword;
    begin();
    expectEnd(DLEState::Paused, DLEError::ProxyAuthentication);
    // Without a request the loop below would check nothing and pass.
    ASSERT_THAT(server.calls("*", kPath), testing::Not(testing::IsEmpty()));
    for (const HttpCall& call : server.calls()) EXPECT_EQ(call.header("proxy-authorization"), "");
}

class Bridge : public EngineFixture {
protected:
    ~Bridge() override { XJTHelper::releaseDleLib(); }

    // On a thread of its own, which is stopped when the fetch has not ended within the patience:
    // then there is no status.
    std::optional<DLEStatus> fetch(const std::function<void()>& meanwhile = [] {}) {
        std::atomic<bool> ended = false;
        DLEStatus status = DLEStatus::Ok;
        // Declared after the variables that its thread writes, so it is destroyed before them.
        ThreadUtils caller;
        caller.startThread([&] {
            // The status is written before the flag, so whoever sees the flag set also sees the
            // status.
            status = helper.download(text);
            ended = true;
        });
        // Runs on the test's own thread while the download is under way.
        meanwhile();
        const auto patience = std::chrono::steady_clock::now() + kPatience;
        while (!ended && std::chrono::steady_clock::now() < patience) {
            std::this_thread::sleep_for(10ms);
        }
        // Read before the stop, because the stop can itself end the fetch. Read afterwards, the
        // flag would make a late end look like one in time.
        const bool endedInTime = ended;
        caller.stop();
        return endedInTime ? std::optional{status} : std::nullopt;
    }

    // A comparison of the names before and after a download shows whether it left a file behind.
    static std::set<std::wstring> temporaryFiles() {
        std::set<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator{temporaryFolder()}) {
            names.insert(entry.path().filename().wstring());
        }
        return names;
    }

    XJTHelper helper;
    std::wstring text = L"untouched";
};

TEST_F(Bridge, FetchesTextAndTellsWhyItCouldNot) {
    EXPECT_EQ(helper.download(text), DLEStatus::NotInitialised);
    ASSERT_EQ(helper.createFileDownloader(input), DLEStatus::Ok);
    // The letters outside ASCII take two bytes each in UTF-8, so the text must be decoded and not
    // just widened. An empty document must also replace the text of the round before.
    for (const std::wstring document : {L"<a>gr\u00fc\u00df</a>", L""}) {
        serve(StringUtils::wideToUTF8String(document));
        EXPECT_EQ(helper.download(text), DLEStatus::Ok);
        EXPECT_EQ(text, document);
    }

    server.on("*", kPath, HttpReply{.status = 401});
    // Here the query for the size is refused, so the status is Failed. The single stream below
    // fails in its transfer, and that gives Aborted.
    EXPECT_EQ(helper.download(text), DLEStatus::Failed);
    EXPECT_EQ(helper.errorInfo().code, DLEError::Unauthorised);

    server.on("*", kPath, HttpReply{.status = 404});
    input.preferences.singleStream = true;
    ASSERT_EQ(helper.createFileDownloader(input), DLEStatus::Ok);
    EXPECT_EQ(helper.download(text), DLEStatus::Aborted);
    EXPECT_EQ(helper.errorInfo().extendedCode, 404);
}

TEST_F(Bridge, GivesUpWhenItsThreadIsStopped) {
    // During the query for the size, and during the transfer.
    for (const bool singleStream : {false, true}) {
        server.on("*", kPath, HttpReply{.mishap = Mishap::Stall});
        server.clear();
        input.preferences.singleStream = singleStream;
        ASSERT_EQ(helper.createFileDownloader(input), DLEStatus::Ok);
        DLEStatus status = DLEStatus::Ok;
        ThreadUtils caller;
        caller.startThread([&] { status = helper.download(text); });
        // The request must have arrived before the stop, so that the helper is caught in the
        // middle of waiting for the answer.
        server.waitFor("*", kPath);
        caller.stop();
        EXPECT_EQ(status, singleStream ? DLEStatus::Aborted : DLEStatus::Failed);
        // A stopped thread must not lead to another attempt.
        EXPECT_EQ(server.calls().size(), 1u);
        // 12002 is WinHTTP's time-out. That code would mean that the stop went unnoticed until the
        // read gave up by itself.
        EXPECT_NE(helper.errorInfo().extendedCode, 12002) << "it waited for the time-out";
        EXPECT_EQ(text, L"untouched");
    }
}

// What does not fit is neither read nor kept: the stream ends at the limit, a length or a size
// beyond it is refused before the body, and a packed text is unpacked only as far as the limit.
TEST_F(Bridge, RefusesATextLargerThanItsLimit) {
    const std::string block(64 << 10, '<');
    // One character more than the limit allows.
    const std::string beyond(kLargestAnswer + 1, '<');
    // The first case has an empty reply, which leaves the ranges served from beyond in place. It
    // has to come first, because the GET answers that the later cases install stay on the server.
    // The trickle claims 1 TiB and sends a byte a second, so waiting for its body would outlast
    // the patience. The packed stream is small on its way and exceeds the limit only when
    // unpacked.
    const struct {
        const char* what;
        bool singleStream;
        HttpReply reply;
    } cases[] = {
        {"a file with ranges", false, {}},
        {"a stream without end", true, {.body = block, .chunked = true, .endless = true}},
        {"a trickle under a length beyond the limit",
         true,
         {.body = "<",
          .headers = {{"Content-Length", std::to_string(uint64_t{1} << 40)}},
          .endless = true,
          .drip = 1s}},
        {"a packed stream",
         true,
         {.body = gzipped(beyond), .headers = {{"Content-Encoding", "gzip"}}}},
    };
    serve(beyond);
    // Taken once before the cases, so a file left by one of them also shows in those that follow.
    const std::set<std::wstring> before = temporaryFiles();
    for (const auto& [what, singleStream, reply] : cases) {
        SCOPED_TRACE(what);
        text = L"untouched";
        if (!reply.body.empty()) server.on("GET", kPath, reply);
        input.preferences.singleStream = singleStream;
        ASSERT_EQ(helper.createFileDownloader(input), DLEStatus::Ok);
        const auto status = fetch();
        // No status means that the fetch had to be stopped from outside, which is a failure of its
        // own; the remaining cases still run.
        if (!status) {
            ADD_FAILURE() << "it did not end";
            continue;
        }
        EXPECT_NE(*status, DLEStatus::Ok);
        // A plain comparison, because EXPECT_EQ would print the whole text if it had come through.
        EXPECT_TRUE(text == L"untouched") << text.size() << " characters came";
        EXPECT_EQ(temporaryFiles(), before) << "it left a file behind";
    }
}

TEST_F(Bridge, GivesUpATextThatDoesNotComeInTime) {
    const std::pair<const char*, HttpReply> cases[] = {
        {"a trickle", {.body = "<", .chunked = true, .endless = true, .drip = 1s}},
        {"no answer", {.mishap = Mishap::Stall}},
    };
    TestClock clock;
    input.preferences.singleStream = true;
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        server.on("GET", kPath, reply);
        server.clear();
        ASSERT_EQ(helper.createFileDownloader(input), DLEStatus::Ok);
        const auto status = fetch([&] {
            // The clock may jump only once the request is on its way; otherwise the time could
            // pass before the download has begun.
            server.waitFor("GET", kPath);
            clock.advance(XJTHelper::kTextTimeLimit);
        });
        // Lets go of the unfinished answer before the status is looked at, so that it does not
        // linger after a failed case either.
        server.release();
        if (!status) {
            ADD_FAILURE() << "it did not end";
            continue;
        }
        EXPECT_EQ(*status, DLEStatus::Aborted);
        // The helper's own limit is reported with the same code as a time-out of WinHTTP.
        EXPECT_EQ(helper.errorInfo().extendedCode, ERROR_WINHTTP_TIMEOUT);
        EXPECT_EQ(text, L"untouched");
    }
}

}  // namespace
}  // namespace k7
