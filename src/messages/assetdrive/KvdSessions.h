// The asset drive's requests to the sign-in applet, which keeps the user's credentials for the
// server. Their results come later, as messages. Callable from any thread.
#pragma once

#include <optional>
#include <string>

namespace k7::assetdrive {

// The session's id, or nothing when the applet did not answer.
std::optional<std::wstring> openSession();
void closeKvdSession(const std::wstring& session);

void fetchKvdCredentials(const std::wstring& session, const std::wstring& url);
void authorizeKvdUser(const std::wstring& session, const std::wstring& url,
                      const std::wstring& userName, const std::wstring& password);
void signOutOfKvdSession(const std::wstring& session);

}  // namespace k7::assetdrive
