#pragma once

#include <string>

namespace k7 {

// The User-Agent of downloads, such as "Tessaly/4.6.0.391/Win-10.0". Callable from any thread.
std::wstring getUserAgent();

}  // namespace k7
