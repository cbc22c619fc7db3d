#pragma once

#include "core/host/ContainerMessage.h"

namespace k7::handlers {

// Takes the "proxy-preferences" document in the payload into use, and tells everyone who needs it.
std::wstring ProxyDataBroadcast(const ContainerMessage& message);

}  // namespace k7::handlers
