// The steps that the stand-in bootstrap program can be told to take. It ends with exit code 0 after
// the last one, when it is told to cancel, and when the library hangs up.
#pragma once

#include <string>
#include <vector>

namespace k7::testbed::script {

using Script = std::vector<std::string>;

inline const std::string kConnect = "connect";
// Waits for one message, and records it under "received".
inline const std::string kReceive = "receive";
inline const std::string kHang = "hang";
// Starts another program that connects to both pipes first, and waits until it holds them.
inline const std::string kLetAnotherConnectFirst = "stranger";
// The same, with another program that denies every account a look at its process, its own too.
inline const std::string kLetAHiddenOneConnectFirst = "hidden stranger";
// Passes the pipes on, byte for byte, to whoever connects to kRelaySuffix's pair of pipes.
inline const std::string kRelay = "relay";
inline const std::wstring kRelaySuffix = L"-relay";

inline std::string exitWith(int code) {
    return "exit " + std::to_string(code);
}

inline std::string sendText(const std::string& text) {
    return "send " + text;
}

inline std::string sendMessage(const std::string& name, const std::string& children = {}) {
    return sendText("<message><name>" + name + "</name>" + children + "</message>");
}

inline std::string progress(int percent) {
    const bool isComplete = percent == 100;
    return sendMessage("PROGRESS", "<percent>" + std::to_string(percent) +
                                       "</percent><isComplete>" + (isComplete ? "true" : "false") +
                                       "</isComplete><isCancelEnabled>" +
                                       (isComplete ? "false" : "true") + "</isCancelEnabled>");
}

inline std::string error(int code, bool isRecoverable = true) {
    return sendMessage("ERROR", "<errorCode>" + std::to_string(code) +
                                    "</errorCode><isRecoverable>" +
                                    (isRecoverable ? "true" : "false") + "</isRecoverable>");
}

// Connects, acknowledges and takes the start order before these steps.
inline Script startedThen(const Script& steps) {
    Script all{kConnect, sendMessage("NRQ_STARTED"), kReceive};
    all.insert(all.end(), steps.begin(), steps.end());
    return all;
}

// The same, and completes the update after them.
inline Script completedAfter(Script steps) {
    steps.insert(steps.end(), {progress(100), sendMessage("QUIT"), kReceive});
    return startedThen(steps);
}

}  // namespace k7::testbed::script
