// The messages on the pipes to the bootstrap program: XML documents with the root "message" and a
// child "name". Stateless. What is missing from a received message keeps its default.
#pragma once

#include "selfupdate/bootstrap/NRQError.h"

namespace k7 {

class CommBridge;
struct ProxyCredentials;

namespace NRQIPCHelper {

// Empty when the text is not XML or has no name.
std::wstring getMessageName(const std::wstring& text);
bool isAckMessage(const std::wstring& text);
bool isQuitMessage(const std::wstring& text);
SelfUpdateProgressInfo parseProgress(const std::wstring& text);
NRQError parseError(const std::wstring& text);

bool sendStartUpdate(CommBridge& channel, const std::wstring& applicationXmlPath,
                     const ProxyCredentials& proxy);
bool sendCancel(CommBridge& channel);
// The user may have entered the credentials since the start.
bool sendRetry(CommBridge& channel, const ProxyCredentials& proxy);

}  // namespace NRQIPCHelper
}  // namespace k7
