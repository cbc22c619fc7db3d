#pragma once

#include "panels/relays/QZDetectProxyServer.h"

namespace k7 {

// The relay for the maker's web pages. A connection lasts until the service closes it.
class QZDetectWebProxyServerImpl : public QZDetectProxyServer {
public:
    QZDetectWebProxyServerImpl();
};

}  // namespace k7
