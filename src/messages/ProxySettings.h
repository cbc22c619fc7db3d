// Carries the proxy credentials between the preference store, the context and the views.
// Callable from any thread.
#pragma once

#include <string>

namespace k7 {

// Takes the saved credentials into use, in the views too. False when none are saved.
bool useSavedProxyCredentials();

void setProxyCredentialsInView(const std::wstring& user, const std::wstring& password);

// Takes a "proxy-preferences" document into use, and has the identity library save it if it asks.
bool StoreProxyDatainZPS(const std::wstring& proxyPreferences);

}  // namespace k7
