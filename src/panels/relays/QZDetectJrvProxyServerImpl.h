#pragma once

#include "panels/relays/QZDetectProxyServer.h"

namespace k7 {

// The relay for the web-app messaging service. Each connection also connects the messaging applet,
// and lasts five seconds at most.
class QZDetectJrvProxyServerImpl : public QZDetectProxyServer {
public:
    QZDetectJrvProxyServerImpl();
};

}  // namespace k7
