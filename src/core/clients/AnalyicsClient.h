#pragma once

#include "core/BaseContext.h"
#include "core/clients/AnalyticsEvents.h"
#include "utils/Types.h"

namespace k7 {

// The values of an event's parameters. The event's name decides which are sent.
struct AnalyticsEventData {
    std::wstring errorCode;
    std::wstring errorType;
    std::wstring syncAction;
    std::wstring actionTriggeredFrom;
    std::wstring signInActionTaken;
    std::wstring actionAtUpdatePrompt;
    std::wstring installMode;
    std::wstring productId;
    std::wstring nrqVersion;
    std::wstring versionDownloading;
    std::wstring versionOnMachine;
};

// The client of the analytics applet. Make one where it is needed, on any thread.
class AnalyicsClient {
public:
    explicit AnalyicsClient(BaseContext& owner) : owner_{owner} {}

    void sendUKQEvent(const std::wstring& name, const AnalyticsEventData& data = {},
                      const StringMap& extraParameters = {},
                      const std::wstring& subCode = analyticsEvent::kNoSubCode,
                      const std::wstring& userGuid = {});
    void sendIngestEvent(const StringMap& parameters) const;
    void sendNetworkPreferences(const std::wstring& payload) const;

    // The applet attaches these to later events.
    void setNRQWorkflowID(const std::wstring& id) const;
    void setNRQInstallerWorkflowID(const std::wstring& id) const;
    void setOQZVersion(const std::wstring& version) const;

    void sendMessageToYJT(const std::wstring& name, const std::wstring& payload, bool sync) const;

private:
    BaseContext& owner_;
    // Set by a launch event.
    std::wstring productId_;
};

}  // namespace k7
