// Stands in for the feature-flag library. Each session has a thread that calls back, and is freed
// for real, so that a use after its end, or an unload before it, does not go unnoticed.
#include "testbed/libraries/Brevix.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "utils/Handle.h"

namespace {

using namespace k7::testbed::brevix;

using Callback = void(void* session, int32_t event);

// Both texts come from malloc and the array from new[], which QFReleaseFeatures has to match.
struct Flag {
    char* name;
    char* value;
};

// Read from the file anew at each use, so a test can change the answers while the library is
// loaded. "init 4 list 0 event 2 flag dark on flag beta -" gives event 2 and the flags dark with
// "on" and beta with "-". Without the file the defaults hold and no flag is listed.
struct Script {
    int init = 4;
    int list = 0;
    int event = 0;
    std::vector<std::pair<std::string, std::string>> flags;

    Script() {
        FILE* file = std::fopen(kScriptPath, "r");
        if (!file) return;
        std::fscanf(file, "init %d list %d event %d", &init, &list, &event);
        char name[256];
        char value[256];
        // 255 characters leave room for the terminator. %s stops at white space, so names and
        // values cannot contain any.
        while (std::fscanf(file, " flag %255s %255s", name, value) == 2) {
            flags.emplace_back(name, value);
        }
        std::fclose(file);
    }
};

void record(std::initializer_list<const char*> words) {
    std::string line;
    for (const char* word : words) (line += word ? word : "null") += ' ';
    // Turns the last space into the line's end: "QFSetProxyCredential", "ann" and null give
    // "QFSetProxyCredential ann null". The list must not be empty.
    line.back() = '\n';
    // Append access puts a write at the file's end, and a line goes out in one write, so lines
    // from several threads do not mix. The sharing lets a test read meanwhile.
    const k7::Handle file{CreateFileA(kCallsPath, FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                                      nullptr)};
    DWORD written = 0;
    WriteFile(file.get(), line.data(), line.size(), &written, nullptr);
}

// thread is declared last because run uses the callback and both events as soon as it starts. The
// destructor waits for that thread, so no callback comes after QFDestroy, which must therefore not
// be called from the callback.
struct Session {
    Callback* callback;
    k7::Handle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // A named event that resets itself: setting it leads to one callback, and settings that come
    // before the thread wakes merge into one.
    k7::Handle deliver{CreateEventW(nullptr, FALSE, FALSE, kDeliverEvent)};
    k7::Handle thread{CreateThread(nullptr, 0, run, this, 0, nullptr)};

    ~Session() {
        SetEvent(stop.get());
        WaitForSingleObject(thread.get(), INFINITE);
    }

    static DWORD WINAPI run(void* argument) {
        auto& session = *static_cast<Session*>(argument);
        const HANDLE events[] = {session.stop.get(), session.deliver.get()};
        // When both events are set, the lower index wins, so stopping goes before another
        // delivery.
        while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            session.callback(&session, Script{}.event);
        }
        return 0;
    }
};

// A value of "-" stands for null. Without flags the result is still an array that has to be
// released.
Flag* handOut(const std::vector<std::pair<std::string, std::string>>& flags) {
    auto* records = new Flag[flags.size()];
    for (size_t i = 0; i < flags.size(); ++i) {
        const auto& [name, value] = flags[i];
        records[i] = {_strdup(name.c_str()), value == "-" ? nullptr : _strdup(value.c_str())};
    }
    return records;
}

}  // namespace

#define EXPORTED extern "C" __declspec(dllexport)

EXPORTED int32_t QFSetProxyCredential(const char* user, const char* password) {
    record({"QFSetProxyCredential", user, password});
    return 0;
}

EXPORTED int32_t QFInit(Session** session, const char* apiKey, const char* authorization,
                        const char* clientId, const char* productCode, const char* version,
                        const char* locale, const void* /*reserved*/, const char* userId,
                        Callback* callback, const void* /*reserved*/) {
    record({"QFInit", apiKey, authorization, clientId, productCode, version, locale, userId});
    // The session is made and its thread started whatever status the script gives.
    const int status = Script{}.init;
    *session = new Session{callback};
    return status;
}

EXPORTED void QFDestroy(Session* session) {
    record({"QFDestroy"});
    delete session;
}

EXPORTED int32_t QFGetFeatures(Session* /*session*/, Flag** flags, uint32_t* count,
                               uint8_t* /*unused*/) {
    record({"QFGetFeatures"});
    const Script script;
    // On a status other than zero, flags and count stay untouched.
    if (script.list != 0) return script.list;
    *flags = handOut(script.flags);
    *count = script.flags.size();
    return 0;
}

// A flag is enabled when the script lists it.
EXPORTED int32_t QFIsFeatureEnabled(Session* /*session*/, const char* flag, const char* feature,
                                    uint8_t* isEnabled, Flag** found) {
    record({"QFIsFeatureEnabled", flag, feature});
    *isEnabled = 0;
    // The loop keeps the temporary Script alive, since its range is a direct member of it. The
    // first entry of that name wins; without one, found stays untouched.
    for (const auto& entry : Script{}.flags) {
        if (entry.first != flag) continue;
        *isEnabled = 1;
        *found = handOut({entry});
        break;
    }
    return 0;
}

// The count must be the one that came with the array, or 1 for an array from QFIsFeatureEnabled. A
// null value is fine, as free ignores it.
EXPORTED void QFReleaseFeatures(Session* /*session*/, Flag* flags, uint32_t count) {
    record({"QFReleaseFeatures", std::to_string(count).c_str()});
    for (uint32_t i = 0; i < count; ++i) {
        std::free(flags[i].name);
        std::free(flags[i].value);
    }
    delete[] flags;
}
