#pragma once

#include "core/host/Applets.h"
#include "core/host/ContainerMessage.h"
#include "utils/xml/XMLParser.h"

namespace k7::testbed {

// A message that passed through the host.
struct Message : ContainerMessage {
    // The text that an XPath finds in the payload.
    std::wstring value(const wchar_t* query) const { return XMLParser{xmlData}.valueOf(query); }

    // The applet's id, or else the target type: "Core", "ProcessExe" or "CmdCtr".
    const std::wstring& receiver() const {
        return targetType == targetType::kApplet ? targetID : targetType;
    }
};

struct LogLine {
    int level;
    std::wstring module;
    std::wstring component;
    std::wstring text;
};

}  // namespace k7::testbed
