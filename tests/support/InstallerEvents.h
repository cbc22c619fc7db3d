// The installer's broadcasts about the managed components.
#pragma once

#include "testbed/host/TestHost.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

// Only the version has a default, the same 5.0 that announceUpdate sends, so that the two agree
// unless a test sets another.
struct DeploymentStep {
    std::wstring type;
    std::wstring product;
    std::wstring progress;
    std::wstring errorCode;
    std::wstring version = L"5.0";
};

// Hands over all five fields, those left empty too, so a test names just the ones that matter to
// it.
inline void deploy(testbed::TestHost& host, const DeploymentStep& step) {
    host.send(L"any.oqzk.app.ProductDeploymentEvent",
              xmlOf(L"message", {{L"eventType", step.type},
                                 {L"productCode", step.product},
                                 {L"productVersion", step.version},
                                 {L"progress", step.progress},
                                 {L"errorCode", step.errorCode}}));
}

inline void announceUpdate(testbed::TestHost& host, const std::wstring& product,
                           bool automatic = true) {
    // The flag goes in as a bool, which leaves its spelling to XmlElement.
    const XmlElement update{
        L"Update",
        {{L"sapcode", product}, {L"update-version", L"5.0"}, {L"auto-update", automatic}}};
    host.send(L"any.oqzk.app.AppsUpdateStatus", XmlElement{L"Updates"}.add(update).toString());
}

}  // namespace k7
