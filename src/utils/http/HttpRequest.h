// The records of one exchange with a web service (see HTTPConnector.h).
#pragma once

#include "utils/Types.h"

namespace k7 {

struct HttpRequest {
    // A leading "https://" or "http://" is dropped: the port alone decides on TLS.
    std::wstring host;
    // With any query.
    std::wstring path;
    std::wstring verb;
    StringMap headers;
    // Sent as UTF-8, but not with a GET.
    std::wstring body;
    // In seconds. Once the proxy is found, a whole attempt may take 5 more, closing included.
    int32_t timeout = 0;
    // 0 means 443, the one port that uses TLS.
    int32_t port = 0;
    bool compression = false;
    // Adds the name of the server's root certificate to the answer's headers, as "rootCACertCN".
    bool fetchRootCA = false;
};

// Besides these, an HTTP status from 400 to 599 is its own result.
enum class HttpResult {
    Ok = 0,
    // Also when the calling thread is stopping.
    Cancelled = 1,
    TimedOut = 2,
    InvalidRequest = 4,
    Failed = 5,
    ConnectionError = 68,
    SecureFailure = 70,
    SystemError = 161,
    // Also for an answer larger than kLargestAnswer: the status stays, the body is empty.
    OutOfMemory = 162,
    InvalidUrl = 177,
    NameNotResolved = 178,
    ProxyCredentialsNeeded = 190,
    ProxyCredentialsRefused = 191,
};

// The largest answer taken from a service, as it comes or inflated. Every client of the services
// holds to it, so that no answer is taken by one and refused by another. The services answer in
// kilobytes; more is a stream made to exhaust the memory.
constexpr size_t kLargestAnswer = 32 << 20;

struct HttpResponse {
    HttpResult result = HttpResult::Failed;
    // The HTTP status, or -1 when no headers arrived.
    int32_t status = -1;
    // The names as the server spelled them, and the values with their leading blank.
    StringMap headers;
    // Inflated, and read as UTF-8.
    std::wstring body;

    bool ok() const { return result == HttpResult::Ok; }
    int32_t code() const { return static_cast<int32_t>(result); }
};

}  // namespace k7
