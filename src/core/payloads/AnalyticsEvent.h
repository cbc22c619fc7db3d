#pragma once

#include <string>
#include <utility>
#include <vector>

namespace k7 {

// One tracking event, as the analytics applet takes it.
struct AnalyticsEvent {
    // In order; a name may repeat.
    using Parameters = std::vector<std::pair<std::wstring, std::wstring>>;

    Parameters parameters;
    std::wstring eventCode;
    // These are left out when empty.
    std::wstring eventSubCode;
    std::wstring userGuid;
    std::wstring eventReqActionCode;
    std::wstring userTID;
    std::wstring blob;

    void addParam(const std::wstring& name, const std::wstring& value) {
        parameters.emplace_back(name, value);
    }
    std::wstring toXml() const;
    // The form of an ingest event: the parameters alone.
    std::wstring toIngestXml() const;
};

}  // namespace k7
