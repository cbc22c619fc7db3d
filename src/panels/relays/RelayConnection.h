#pragma once

#include "panels/relays/Socket.h"
#include "utils/Types.h"

namespace k7 {

// What both sockets of a relayed connection are watched for.
constexpr long kTransferConditions = FD_READ | FD_WRITE | FD_CLOSE;

// Connects to the detection service and passes the bytes of both directions on unchanged. Returns
// when both have ended, when the lifetime is over, or when the calling thread is stopped.
void relayConnection(const Socket& browser, const std::wstring& fallbackHost,
                     Milliseconds lifetime);

}  // namespace k7
