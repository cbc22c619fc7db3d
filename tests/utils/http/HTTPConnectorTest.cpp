#include <gmock/gmock.h>

#include <future>

#include "testbed/host/TestClock.h"
#include "testbed/net/HttpServer.h"
#include "testbed/net/Peers.h"
#include "tests/support/CapturedLog.h"
#include "utils/http/HTTPConnector.h"
#include "utils/http/HttpExchange.h"
#include "utils/http/ProxyInfo.h"

namespace k7 {
namespace {

using namespace testbed;
using testing::AnyOf;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class HTTPConnectorTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_THAT(log.faults(), IsEmpty()); }

    // Straight to the scripted server.
    HttpRequest plain(const std::wstring& verb = L"GET") const {
        return {.host = L"http://www.test",
                .path = L"/a",
                .verb = verb,
                .timeout = 60,
                .port = web.port()};
    }

    std::future<HttpResponse> sendToStallingServer(std::optional<size_t> after = std::nullopt,
                                                   int32_t timeout = 60) {
        web.on("GET", "/a",
               {.body = "half and half", .mishap = Mishap::Stall, .mishapAfter = after});
        HttpRequest request = plain();
        request.timeout = timeout;
        auto response =
            std::async(std::launch::async, [&, request] { return http.HttpSend(request); });
        web.waitFor("GET", "/a");
        return response;
    }

    CapturedLog log;
    TestClock clock;
    HttpServer web{HttpServer::kBehindNginx};
    HTTPConnector http;
};

TEST_F(HTTPConnectorTest, SendsTheDefaultHeadersAndTheBodyInUtf8) {
    web.on("POST", "/a", {.body = "gr\xC3\xBC\xC3\x9F", .headers = {{"X-A", "1"}, {"X-A", "2"}}});
    HttpRequest request = plain(L"POST");
    request.body = L"\u20AC";
    request.compression = true;
    const HttpResponse response = http.HttpSend(request);

    EXPECT_EQ(response.result, HttpResult::Ok);
    EXPECT_EQ(http.lastHttpStatus(), 200);
    EXPECT_EQ(response.body, L"gr\u00FC\u00DF");
    EXPECT_EQ(response.headers.at(L"X-A"), L" 1");
    const HttpCall call = web.waitFor("POST", "/a");
    EXPECT_EQ(call.body, "\xE2\x82\xAC");
    EXPECT_EQ(call.header("User-Agent"), "Tessaly");
    EXPECT_EQ(call.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(call.header("Connection"), "close");
    EXPECT_EQ(call.header("Accept-Encoding"), "compress, gzip");
}

TEST_F(HTTPConnectorTest, OnlyAGetDropsItsBodyAndAnnouncesNone) {
    for (const std::string verb : {"GET", "DELETE"}) {
        HttpRequest request = plain({verb.begin(), verb.end()});
        request.body = L"body";
        request.headers = {{L"User-Agent", L"Mine"}};
        http.HttpSend(request);
        const HttpCall call = web.waitFor(verb, "/a");
        EXPECT_EQ(call.body, verb == "GET" ? "" : "body");
        EXPECT_EQ(call.header("Content-Length"), verb == "GET" ? "" : "4") << verb;
        EXPECT_EQ(call.header("User-Agent"), "Mine");
    }
}

TEST_F(HTTPConnectorTest, TellsEachKindOfAnswerApart) {
    const std::string large(300'001, 'x');
    const struct {
        const char* what;
        HttpReply reply;
        int result;
        std::string body;
    } cases[] = {
        {"error status", {.status = 404, .body = "gone"}, 404, "gone"},
        {"not modified", {.status = 304, .headers = {{"Content-Length", "9"}}}, 0, ""},
        // The length of what it stands for, which no body follows, so no answer over the limit.
        {"not modified, of a large file",
         {.status = 304, .headers = {{"Content-Length", "1099511627776"}}},
         0,
         ""},
        {"chunks", {.body = large, .chunked = true}, 0, large},
        {"gzip", {.body = gzipped(large), .headers = {{"Content-Encoding", "gzip"}}}, 0, large},
        {"false gzip", {.body = "text", .headers = {{"Content-Encoding", "gzip"}}}, 0, "text"},
        {"cut body", {.body = large, .mishap = Mishap::Close, .mishapAfter = 5}, 68, ""},
        {"no answer", {.mishap = Mishap::Close}, 68, ""},
    };
    for (const auto& [what, reply, result, body] : cases) {
        web.on("GET", "/a", reply);
        const HttpResponse response = http.HttpSend(plain());
        EXPECT_EQ(response.code(), result) << what;
        EXPECT_TRUE(response.body == std::wstring(body.begin(), body.end())) << what;
    }
    web.on("GET", "/a", {.body = large, .mishap = Mishap::Reset, .mishapAfter = 5});
    EXPECT_FALSE(http.HttpSend(plain()).ok());
}

TEST_F(HTTPConnectorTest, InflatesNoMoreThanAServiceCouldMean) {
    // About 33 KB on the wire.
    web.on(
        "GET", "/a",
        {.body = gzipped(std::string(33 << 20, 'a')), .headers = {{"Content-Encoding", "gzip"}}});
    const HttpResponse response = http.HttpSend(plain());
    EXPECT_EQ(response.result, HttpResult::Ok);
    EXPECT_LT(response.body.size(), 1U << 20);
    EXPECT_TRUE(log.logged(L"Some error occured in unzip"));
}

// An answer without end must neither exhaust the memory nor be waited for to its end.
TEST_F(HTTPConnectorTest, RefusesAnAnswerLargerThanAServiceCouldMean) {
    // One byte a second: only a length that is refused before the body comes ends it at once.
    const struct {
        const char* what;
        HttpReply reply;
    } cases[] = {
        {"one byte over",
         {.body = "x",
          .headers = {{"Content-Length", "33554433"}},
          .endless = true,
          .drip = 1000ms}},
        {"over 32 bits",
         {.body = "x",
          .headers = {{"Content-Length", "1099511627776"}},
          .endless = true,
          .drip = 1000ms}},
        {"chunks without end",
         {.body = std::string(64 << 10, 'x'), .chunked = true, .endless = true}},
    };
    for (const auto& [what, reply] : cases) {
        web.on("GET", "/a", reply);
        const HttpResponse response = http.HttpSend(plain());
        EXPECT_EQ(std::pair(response.result, response.status),
                  std::pair(HttpResult::OutOfMemory, 200))
            << what;
        EXPECT_EQ(response.body, L"") << what;
        EXPECT_EQ(log.timesLogged(L"The answer is larger than a service may send"), 1U) << what;
        log.clear();
    }
}

// WinHTTP ends the body by the number at the start of the length, whatever follows it, so a body
// that comes shorter is cut, however the number is written. Up to the limit, a body comes whole.
TEST_F(HTTPConnectorTest, ReadsTheAnnouncedLengthAsWinHttpDoes) {
    const std::string limit(32 << 20, 'x');
    const struct {
        const char* length;
        std::string body;
        bool ok;
    } cases[] = {
        {"+100", "hello", false},
        {"100 ", "hello", false},
        {"100, 100", "hello", false},
        // Read as a very large number.
        {"-1", "hello", false},
        {"33554432", limit, true},
    };
    for (const auto& [length, body, ok] : cases) {
        web.on("GET", "/a", {.body = body, .headers = {{"Content-Length", length}}});
        const HttpResponse response = http.HttpSend(plain());
        EXPECT_EQ(response.ok(), ok) << length;
        EXPECT_EQ(response.body.size(), ok ? body.size() : 0) << length;
    }
}

TEST_F(HTTPConnectorTest, FailsWithoutAServer) {
    EXPECT_EQ(http.HttpSend({.host = L"www.test", .verb = L"GET"}).result,
              HttpResult::InvalidRequest);
    HttpRequest injecting = plain();
    injecting.headers = {{L"x-token", L"t\r\nx-api-key: another"}};
    EXPECT_EQ(http.HttpSend(injecting).result, HttpResult::InvalidRequest);
    for (const int32_t port : {web.port() + 0x10000, -1}) {
        HttpRequest elsewhere = plain();
        elsewhere.port = port;
        EXPECT_EQ(http.HttpSend(elsewhere).result, HttpResult::InvalidRequest) << port;
    }
    EXPECT_TRUE(web.calls().empty());
    const HttpResponse response =
        http.HttpSend({.host = L"unknown.test", .path = L"/", .verb = L"GET", .timeout = 60});
    EXPECT_EQ(response.result, HttpResult::NameNotResolved);
    EXPECT_EQ(response.status, -1);
}

TEST(HttpErrors, AreMappedToResults) {
    const std::pair<DWORD, HttpResult> cases[] = {
        {ERROR_SUCCESS, HttpResult::Ok},
        {ERROR_NOT_ENOUGH_MEMORY, HttpResult::OutOfMemory},
        {ERROR_WINHTTP_TIMEOUT, HttpResult::TimedOut},
        {ERROR_WINHTTP_INVALID_URL, HttpResult::InvalidUrl},
        {ERROR_WINHTTP_NAME_NOT_RESOLVED, HttpResult::NameNotResolved},
        {ERROR_WINHTTP_SECURE_FAILURE, HttpResult::SecureFailure},
        {12001, HttpResult::ConnectionError},
        {ERROR_WINHTTP_CANNOT_CONNECT, HttpResult::ConnectionError},
        {12185, HttpResult::ConnectionError},
        {12186, HttpResult::SystemError},
        {ERROR_ACCESS_DENIED, HttpResult::SystemError},
    };
    for (const auto& [error, result] : cases) EXPECT_EQ(mapWinHttpError(error), result) << error;
}

TEST_F(HTTPConnectorTest, UsesTlsOnTheDefaultPortAndChecksTheName) {
    web.on("GET", "identity.test/a", {.body = "safe", .headers = {{"rootCACertCN", "Forged"}}});
    HttpRequest request{.host = L"https://identity.test",
                        .path = L"/a?b=c",
                        .verb = L"GET",
                        .timeout = 60,
                        .fetchRootCA = true};
    const HttpResponse response = http.HttpSend(request);
    EXPECT_EQ(response.body, L"safe");
    EXPECT_EQ(valueIn(response.headers, L"rootCACertCN"), kRootCertificateName);

    request.host = L"wrongname.test";
    EXPECT_FALSE(http.HttpSend(request).ok());
    EXPECT_EQ(web.calls().size(), 1U);

    // The scheme in the host chooses nothing: any port but 443 is plain HTTP.
    web.on("GET", "www.test/a", {.body = "plain"});
    request.host = L"https://www.test";
    request.port = web.port();
    EXPECT_EQ(http.HttpSend(request).body, L"plain");
}

TEST_F(HTTPConnectorTest, AnswersTheProxysChallengeOnce) {
    const BrowserProxy proxy{{.manualList = kGuardedProxy}};
    web.on("GET", "/a", {.body = "through"});
    EXPECT_EQ(http.HttpSend(plain()).result, HttpResult::ProxyCredentialsNeeded);

    ASSERT_TRUE(http.setProxyCredentials(kProxyUser, kProxyPassword));
    EXPECT_EQ(http.HttpSend(plain()).body, L"through");
    EXPECT_THAT(web.waitFor("GET", "/a").header("Via"), HasSubstr("tinyproxy"));
    EXPECT_FALSE(http.setProxyCredentials("", "password"));
}

TEST_F(HTTPConnectorTest, ReportsCredentialsThatTheProxyRefuses) {
    const BrowserProxy proxy{{.manualList = L"127.0.0.1:" + std::to_wstring(web.port())}};
    http.setProxyCredentials(kProxyUser, kProxyPassword);
    web.on("GET", "/a", {.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"r\""}}});
    EXPECT_EQ(http.HttpSend(plain()).result, HttpResult::ProxyCredentialsRefused);
    EXPECT_EQ(selectAuthScheme(WINHTTP_AUTH_SCHEME_BASIC | WINHTTP_AUTH_SCHEME_NTLM),
              DWORD{WINHTTP_AUTH_SCHEME_NTLM});
}

TEST_F(HTTPConnectorTest, GivesTheProxyCredentialsToAProxyAlone) {
    http.setProxyCredentials(kProxyUser, kProxyPassword);
    web.on("GET", "/a", {.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"r\""}}});
    EXPECT_EQ(http.HttpSend(plain()).result, HttpResult::ProxyCredentialsNeeded);
    for (const HttpCall& call : web.calls()) EXPECT_EQ(call.header("Proxy-Authorization"), "");
}

// The user's Windows logon may answer a proxy that asks for it, and never a server.
TEST_F(HTTPConnectorTest, OffersTheUsersLogonToAProxyAlone) {
    web.on("GET", "/a", {.status = 401, .headers = {{"WWW-Authenticate", "Negotiate"}}});
    EXPECT_EQ(http.HttpSend(plain()).code(), 401);

    const BrowserProxy proxy{{.manualList = L"127.0.0.1:" + std::to_wstring(web.port())}};
    const struct {
        const char* offer;
        HttpResult result;
        size_t requests;
    } cases[] = {
        {"NTLM", HttpResult::ProxyCredentialsRefused, 2},
        {"Negotiate", HttpResult::ProxyCredentialsRefused, 2},
        {"Basic realm=\"r\"", HttpResult::ProxyCredentialsNeeded, 1},
    };
    for (const auto& [offer, result, requests] : cases) {
        web.clear();
        web.on("GET", "/a", {.status = 407, .headers = {{"Proxy-Authenticate", offer}}});
        EXPECT_EQ(http.HttpSend(plain()).result, result) << offer;
        EXPECT_EQ(web.calls().size(), requests) << offer;
    }
}

TEST_F(HTTPConnectorTest, PrefersTheConfigurationScriptToTheManualList) {
    web.on("GET", "/proxy.pac",
           {.body = "function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:3128'; }"});
    const BrowserProxy proxy{{.manualList = L"manual:1", .scriptUrl = web.url("/proxy.pac")}};
    EXPECT_EQ(GetIEProxyInfo(L"www.test"), kOpenProxy);
}

TEST_F(HTTPConnectorTest, KeepsSecretsOutOfTheLogButNotOffTheWire) {
    web.on("POST", "/a",
           {.body = R"({"access_token":"s3cr3t","jump":"https://www.test/s3cr3t"})",
            .headers = {{"Set-Cookie", "id=s3cr3t"}}});
    HttpRequest request = plain(L"POST");
    request.path = L"/a?bearer_token=s3cr3t";
    request.body = L"client_secret=s3cr3t&visible=yes";
    for (const wchar_t* name :
         {L"AUTHORIZATION", L"x-refresh-token", L"x-device-token", L"x-client-secret", L"Cookie"}) {
        request.headers[name] = L"s3cr3t";
    }
    EXPECT_TRUE(http.HttpSend(request).ok());
    const HttpCall call = web.waitFor("POST", "/a");
    EXPECT_EQ(call.header("x-device-token") + call.parameter("bearer_token"), "s3cr3ts3cr3t");
    EXPECT_TRUE(log.logged(L"visible=yes"));
    EXPECT_FALSE(log.logged(L"AUTHORIZATION"));
    EXPECT_FALSE(log.logged(L"s3cr3t"));
}

// What a service was sent must not follow its redirection to another scheme, host or port.
TEST_F(HTTPConnectorTest, TakesNothingItWasGivenToAnotherServer) {
    HttpServer other;
    const std::string elsewhere[] = {"http://identity.test:8080/b", "https://www.test/b",
                                     "http://www.test:" + std::to_string(other.port()) + "/b"};
    // The body is a secret of its own, even when every header is one that never holds any.
    const struct {
        const char* sent;
        StringMap headers;
    } cases[] = {
        {"secret headers",
         {{L"Authorization", L"Bearer s3cr3t"},
          {L"x-device-token", L"s3cr3t"},
          {L"x-api-key", L"api-key-0"}}},
        {"harmless headers",
         {{L"Content-Type", L"application/x-www-form-urlencoded"}, {L"Accept", L"*/*"}}},
    };
    for (const auto& [sent, headers] : cases) {
        for (const std::string& location : elsewhere) {
            for (const int status : {302, 307}) {
                web.on("*", "/a", {.status = status, .headers = {{"Location", location}}});
                HttpRequest request = plain(L"POST");
                request.body = L"bearer_token=s3cr3t";
                request.headers = headers;
                const HttpResponse response = http.HttpSend(request);
                EXPECT_EQ(response.result, HttpResult::ConnectionError)
                    << sent << ' ' << location << ' ' << status;
            }
        }
    }
    auto calls = web.calls("*", "/b");
    std::ranges::copy(other.calls("*", "/b"), std::back_inserter(calls));
    for (const HttpCall& call : calls) {
        EXPECT_THAT(call.body, Not(HasSubstr("s3cr3t"))) << call.host << call.target;
        for (const auto& [name, value] : call.headers) {
            EXPECT_THAT(value, Not(AnyOf(HasSubstr("s3cr3t"), HasSubstr("api-key-0"))))
                << call.host << call.target << ' ' << name;
        }
    }

    // A request that holds nothing of the caller's may go anywhere.
    web.on("GET", "/a", {.status = 302, .headers = {{"Location", elsewhere[0]}}});
    web.on("GET", "identity.test/b", {.body = "there"});
    EXPECT_EQ(http.HttpSend(plain()).body, L"there");
}

TEST_F(HTTPConnectorTest, FollowsItsOwnServerWithAllItWasGiven) {
    const struct {
        int status;
        std::string location;
        std::string verb;
        std::string body;
        std::string target;
    } cases[] = {
        {302, "/b?q=1", "GET", "", "/b?q=1"},
        {303, "b", "GET", "", "/b"},
        {307, "http://WWW.test:8080/b", "POST", "bearer_token=s3cr3t", "/b"},
        {308, "//www.test:8080/b#part", "POST", "bearer_token=s3cr3t", "/b"},
        // A fragment alone names the resource that was asked for; the fragment is never sent.
        {307, "#part", "POST", "bearer_token=s3cr3t", "/a?q=0"},
        {303, "#", "GET", "", "/a?q=0"},
        {302, "b#part", "GET", "", "/b"},
        {308, "?q=2#part", "POST", "bearer_token=s3cr3t", "/a?q=2"},
    };
    web.on("*", "/a", {.body = "moved"});
    web.on("*", "/b", {.body = "moved"});
    for (const auto& [status, location, verb, body, target] : cases) {
        web.clear();
        web.onNext("POST", "/a", {.status = status, .headers = {{"Location", location}}});
        HttpRequest request = plain(L"POST");
        request.path = L"/a?q=0";
        request.body = L"bearer_token=s3cr3t";
        request.headers = {{L"Authorization", L"Bearer s3cr3t"}};
        const HttpResponse response = http.HttpSend(request);
        EXPECT_EQ(response.result, HttpResult::Ok) << location;
        EXPECT_EQ(response.body, L"moved") << location;
        const auto calls = web.calls();
        EXPECT_EQ(calls.size(), 2u) << location;
        if (calls.size() != 2) continue;
        EXPECT_EQ(calls[1].method + ' ' + calls[1].target + ' ' + calls[1].body,
                  verb + ' ' + target + ' ' + body)
            << location;
        EXPECT_EQ(calls[1].header("Authorization"), "Bearer s3cr3t") << location;
    }

    // Neither an empty Location nor a loop leads anywhere.
    HttpRequest keyed = plain(L"POST");
    keyed.headers = {{L"x-api-key", L"key"}};
    web.clear();
    web.onNext("POST", "/a", {.status = 302, .headers = {{"Location", ""}}});
    EXPECT_EQ(http.HttpSend(keyed).result, HttpResult::ConnectionError);
    EXPECT_EQ(web.calls().size(), 1u);
    // As WinHTTP would: ten redirections, and not one more.
    web.clear();
    web.on("*", "/a", {.status = 302, .headers = {{"Location", "/a"}}});
    EXPECT_EQ(http.HttpSend(keyed).result, HttpResult::ConnectionError);
    EXPECT_EQ(web.calls("*", "/a").size(), 11U);

    // A redirection that names no place at all is the answer, as it is to WinHTTP.
    web.clear();
    web.on("POST", "/a", {.status = 302, .body = "nowhere"});
    const HttpResponse unmoved = http.HttpSend(keyed);
    EXPECT_EQ(std::pair(unmoved.result, unmoved.status), std::pair(HttpResult::Ok, 302));
}

TEST_F(HTTPConnectorTest, GivesUpOnAStalledBodyAtItsTimeLimit) {
    auto pending = sendToStallingServer(4);
    log.waitForLog(L"HTTP Request Status code 200.");
    clock.advance(65s);
    const HttpResponse response = pending.get();
    EXPECT_EQ(response.result, HttpResult::TimedOut);
    EXPECT_EQ(response.body, L"");

    // The abandoned request goes on to its end, into memory that must still be there.
    web.release();
    web.on("GET", "/a", {.body = "next"});
    EXPECT_EQ(http.HttpSend(plain()).body, L"next");
}

// Closing the request after the wait takes time too: on Wine, as long as what it still does.
TEST_F(HTTPConnectorTest, EndsAWholeAttemptWithinFiveSecondsOfItsTimeout) {
    const Milliseconds start = clock.sinceBoot();
    auto pending = sendToStallingServer(std::nullopt, 3);
    clock.advance(start + 8s - clock.sinceBoot());
    EXPECT_EQ(pending.get().result, HttpResult::TimedOut);
    // The margin is the time that the request took to be sent.
    EXPECT_LT(clock.sinceBoot() - start, 8s + 500ms);
}

// The last second of the attempt is left to closing, so that WinHTTP may let go of the request
// in time, and the library need not stay loaded for it.
TEST_F(HTTPConnectorTest, LeavesTheLastSecondOfAnAttemptToClosing) {
    const Milliseconds start = clock.sinceBoot();
    auto pending = sendToStallingServer(std::nullopt, 3);
    // Wine ends the operation under way only when the server lets it.
    log.onLogged(L"Send timed out", [&] { web.release(); });
    clock.advance(start + 7s - clock.sinceBoot());
    EXPECT_EQ(pending.get().result, HttpResult::TimedOut);
    EXPECT_FALSE(log.logged(L"the library stays loaded"));
}

TEST_F(HTTPConnectorTest, EndsWhenItsNamedEventIsSignalled) {
    auto pending = sendToStallingServer();
    const Handle cancel{
        OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"CancelPort" + http.requestGuid()).c_str())};
    ASSERT_TRUE(SetEvent(cancel.get()));
    EXPECT_EQ(pending.get().result, HttpResult::Cancelled);
}

TEST_F(HTTPConnectorTest, EndsWhenTheLibraryShutsDown) {
    auto pending = sendToStallingServer();
    const Shutdown shutdown;
    EXPECT_EQ(pending.get().result, HttpResult::Cancelled);
}

TEST_F(HTTPConnectorTest, RunsOneAsynchronousRequestAtATimeAndCancelsItWhenDestroyed) {
    web.on("GET", "/a", {.body = "late", .mishap = Mishap::Stall});
    std::promise<std::wstring> body;
    {
        // The connector keeps its own copy.
        HttpRequest request = plain();
        request.compression = true;
        ASSERT_EQ(
            http.SendHTTPRequestAsync(request, [&](auto& answer) { body.set_value(answer.body); }),
            HttpResult::Ok);
    }
    EXPECT_EQ(http.SendHTTPRequestAsync(plain(), {}), HttpResult::InvalidRequest);
    EXPECT_EQ(web.waitFor("GET", "/a").header("Accept-Encoding"), "compress, gzip");
    web.release();
    EXPECT_EQ(body.get_future().get(), L"late");
    http.stopThreads();

    HTTPConnector shortLived;
    shortLived.SendHTTPRequestAsync(plain(), [](auto&) { ADD_FAILURE() << "it was reported"; });
    web.waitFor("GET", "/a");
}

TEST(HttpAddresses, AreSplitAndBuilt) {
    const auto split = [](const wchar_t* url) {
        HttpRequest request;
        HTTPConnector::splitURL(url, request);
        return request.host + L'|' + std::to_wstring(request.port) + L'|' + request.path;
    };
    EXPECT_EQ(split(L"https://h:8443/a/b"), L"h|443|a/b");
    EXPECT_EQ(split(L"http://h:8080/a:b"), L"h|8080|a:b");
    EXPECT_EQ(split(L"h"), L"h|80|");
    EXPECT_EQ(HTTPConnector::appendQueryParameters(L"/p", {{L"b", L"2 3"}, {L"a", L"1"}}),
              L"/p?a=1&b=2 3");
}

TEST(HttpAddresses, OfProxiesAreTakenFromAManualList) {
    EXPECT_EQ(httpsProxyOfList(L"http=a:1;https=b:2;ftp=c:3"), L"b:2;ftp=c:3");
    EXPECT_EQ(httpsProxyOfList(L"https=http:// b:2"), L"b:2");
    EXPECT_EQ(httpsProxyOfList(L"a:1"), L"a:1");
    EXPECT_EQ(httpsProxyOfList(L"http=a:1"), L"");
    EXPECT_EQ(httpsProxyOfList(L"https=:80"), L"");
}

}  // namespace
}  // namespace k7
