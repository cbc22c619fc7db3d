#pragma once

#include <optional>

#include "utils/Types.h"

namespace k7 {

class ExternalGateway;

struct ElevationReply {
    bool succeeded = false;
    std::wstring errorType;
    // The reply's text, when that is not XML.
    std::optional<std::wstring> unreadable;

    // The user lacks administrator rights, or declined to use them.
    bool isRefusal() const {
        return errorType == L"AdminPrivilegeFailed" || errorType == L"VKMHelperFailure";
    }
};

// Asks the host's elevation manager for the work that needs administrator rights, and through it
// the update service. A request with a result blocks until it is answered, which may take a prompt.
// Callable from any thread.
class ElevationManagerClient {
public:
    explicit ElevationManagerClient(const ExternalGateway& gateway) : gateway_{gateway} {}

    ElevationReply createProcess(const std::wstring& execPath, const StringList& arguments) const;
    ElevationReply launchTessalyHelper() const;
    bool isTessalyHelperRunning() const;

    bool isServiceRunning() const;
    ElevationReply startService() const;
    ElevationReply stopService() const;
    void establishCommunicationWithService() const;

    // The service starts the bootstrap program in the user's session.
    ElevationReply createProcessForNrq(const StringList& arguments) const;
    void deleteNrq() const;

private:
    ElevationReply ask(const std::wstring& name, const std::wstring& payload = {}) const;
    void tell(const std::wstring& name, const std::wstring& payload = {}) const;

    const ExternalGateway& gateway_;
};

}  // namespace k7
