/* What a host needs to load K7Container_BL.dll. Plain C; every function is cdecl and every text is
 * zero-terminated UTF-16. docs/embedding.md says what the host must guarantee. */
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One message, in either direction. It is valid only during the call that passes it. */
typedef struct MessageRecord {
    int32_t version;           /* says which fields are present; the library writes 3 */
    const wchar_t* targetType; /* "Applet", "Core", "ProcessExe" or "CmdCtr" */
    const wchar_t* targetID;
    const wchar_t* targetVersion;
    const wchar_t* targetInstanceID;
    const wchar_t* sourceID;
    const wchar_t* sourceVersion;
    const wchar_t* sourceInstanceID;
    const wchar_t* message;
    const wchar_t* xmlData;
    uint8_t isAsync;
    uint8_t enableLog;
    uint8_t mainThread;
    /* From version 2. */
    const wchar_t* requestID;
    uint8_t isMsgExternal;
    /* From version 3. */
    uint8_t isInterProcessMsg;
    uint8_t isInterCoreMsg;
} MessageRecord;

/* Releases a reply of the host. */
typedef void (*ReleaseFn)(const wchar_t* reply);
/* Releases an answer of the library. */
typedef bool (*ReplyReleaseFn)(const wchar_t* answer);

/* Routes a message of the library and returns the reply or null. Called on any thread. */
typedef const wchar_t* (*HostSendFn)(const MessageRecord* record, ReleaseFn* release);
/* Levels are 10 trace, 20 debug, 30 info, 40 warning and 50 error. The format is _vsnwprintf's:
 * %s is a wide text and %S a narrow one. Called on any thread. */
typedef void (*HostLogFn)(int32_t level, const wchar_t* module, const wchar_t* component,
                          const wchar_t* tag1, const wchar_t* tag2, const wchar_t* format, ...);

typedef struct HostCallbacks {
    uint32_t reserved;
    HostSendFn send;
    HostLogFn log;
    void* callback3; /* never called */
    void* callback4; /* never called */
} HostCallbacks;

int32_t initialize(const wchar_t* launchXml, const HostCallbacks* callbacks);
/* Preset *release to null. When it is set afterwards, pass the answer to it. */
const wchar_t* processMessage(const MessageRecord* record, ReplyReleaseFn* release);
int32_t finalize(void);

#ifdef __cplusplus
}
#endif
