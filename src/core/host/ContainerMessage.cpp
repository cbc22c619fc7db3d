/*
 * Converts between the host's C record and a message that owns its texts. An incoming record has
 * to pass `isValidHostRecord` before `fromHostRecord` copies it; an outgoing message goes through
 * `toHostRecord`, which only lends out pointers. The record's version decides which of the later
 * fields are read, so a shorter record is not read past its end.
 */
#include "core/host/ContainerMessage.h"

#include <cstddef>
#include <cstring>

#include "utils/xml/XmlElement.h"

namespace k7 {

// Holds for four-byte pointers: in a 64-bit build the ten texts alone would take 80 bytes and
// compiling would stop here, as it would if a change moved one of the checked fields.
static_assert(sizeof(MessageRecord) == 52 && offsetof(MessageRecord, isAsync) == 40 &&
              offsetof(MessageRecord, requestID) == 44 && sizeof(HostCallbacks) == 20);

// To be called before `fromHostRecord`, which builds strings from these pointers without testing
// them. `requestID` is left out, because a version 1 record does not have it.
bool ContainerMessage::isValidHostRecord(const MessageRecord* record) {
    return record && record->targetType && record->targetID && record->targetVersion &&
           record->targetInstanceID && record->sourceID && record->sourceVersion &&
           record->sourceInstanceID && record->message && record->xmlData;
}

ContainerMessage ContainerMessage::fromHostRecord(const MessageRecord& record) {
    ContainerMessage message{.targetType = record.targetType,
                             .targetID = record.targetID,
                             .targetVersion = record.targetVersion,
                             .targetInstanceID = record.targetInstanceID,
                             .sourceID = record.sourceID,
                             .sourceVersion = record.sourceVersion,
                             .sourceInstanceID = record.sourceInstanceID,
                             .message = record.message,
                             .xmlData = record.xmlData,
                             .isAsync = record.isAsync != 0,
                             .enableLog = record.enableLog != 0,
                             .mainThread = record.mainThread != 0};
    // An older host's record is shorter, which the compiler must not read past ahead of the test.
    const volatile MessageRecord& later = record;
    // A version 2 record supplies `requestID` and `isMsgExternal`, while the two flags of version
    // 3 keep their default of false. A null `requestID` leaves the text empty.
    if (record.version >= 2) {
        if (const wchar_t* requestID = later.requestID) message.requestID = requestID;
        message.isMsgExternal = later.isMsgExternal != 0;
    }
    if (record.version >= 3) {
        message.isInterProcessMsg = later.isInterProcessMsg != 0;
        message.isInterCoreMsg = later.isInterCoreMsg != 0;
    }
    return message;
}

MessageRecord ContainerMessage::toHostRecord() const {
    MessageRecord record;
    std::memset(&record, 0, sizeof record);  // The padding too.
    // Tells the host that the fields of all three versions are present. An unset `requestID` goes
    // out as a pointer to an empty text, not as null.
    record.version = 3;
    record.targetType = targetType.c_str();
    record.targetID = targetID.c_str();
    record.targetVersion = targetVersion.c_str();
    record.targetInstanceID = targetInstanceID.c_str();
    record.sourceID = sourceID.c_str();
    record.sourceVersion = sourceVersion.c_str();
    record.sourceInstanceID = sourceInstanceID.c_str();
    record.message = message.c_str();
    record.xmlData = xmlData.c_str();
    record.isAsync = isAsync;
    record.enableLog = enableLog;
    record.mainThread = mainThread;
    record.requestID = requestID.c_str();
    record.isMsgExternal = isMsgExternal;
    record.isInterProcessMsg = isInterProcessMsg;
    record.isInterCoreMsg = isInterCoreMsg;
    return record;
}

std::wstring ContainerMessage::toXml() const try {
    XmlElement payload{L"xmlData"};
    // Data that cannot be added as XML goes into a fresh element as plain text, so the log line
    // still shows it.
    if (!payload.addXml(xmlData)) payload = {L"xmlData", xmlData};
    return xmlOf(L"command", {{L"requestID", requestID},
                              {L"targetType", targetType},
                              {L"targetID", targetID},
                              {L"targetVersion", targetVersion},
                              {L"targetInstanceID", targetInstanceID},
                              {L"sourceID", sourceID},
                              {L"sourceVersion", sourceVersion},
                              {L"sourceInstanceID", sourceInstanceID},
                              {L"message", message},
                              {L"isAsync", isAsync},
                              {L"enableLog", enableLog},
                              {L"mainThread", mainThread},
                              {L"isMsgExternal", isMsgExternal},
                              {L"isInterProcessMsg", isInterProcessMsg},
                              {L"isInterCoreMsg", isInterCoreMsg},
                              payload});
} catch (const std::exception&) {
    // A standard exception while the log form is built ends here, so it does not reach the code
    // that wanted to log.
    return L"<undefined/>";
}

}  // namespace k7
