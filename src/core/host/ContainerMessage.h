#pragma once

#include <string>

#include "K7Container_BL.h"

namespace k7 {

// A message from or to the host. Built with designated initialisers:
//   ContainerMessage{.targetID = applet::kNativeUI, .message = L"ShowTab", .xmlData = tab}
struct ContainerMessage {
    std::wstring targetType = L"Invalid";
    std::wstring targetID;
    std::wstring targetVersion;
    std::wstring targetInstanceID;
    std::wstring sourceID;
    std::wstring sourceVersion;
    std::wstring sourceInstanceID;
    std::wstring requestID;
    std::wstring message;
    std::wstring xmlData;
    bool isAsync = false;
    bool enableLog = true;
    bool mainThread = false;
    bool isMsgExternal = false;
    bool isInterProcessMsg = false;
    bool isInterCoreMsg = false;

    // Whether the record and the nine texts of its first version are there.
    static bool isValidHostRecord(const MessageRecord* record);
    // Reads only the fields that the record's version has.
    static ContainerMessage fromHostRecord(const MessageRecord& record);
    // The record points into this message, which must outlive it unchanged.
    MessageRecord toHostRecord() const;

    // The form for log lines.
    std::wstring toXml() const;
};

}  // namespace k7
