#include "panels/relays/QZDetectWebProxyServerImpl.h"

#include "utils/threads/Clock.h"

namespace k7 {

QZDetectWebProxyServerImpl::QZDetectWebProxyServerImpl()
    : QZDetectProxyServer{{.className = L"QZDetectWebProxyServerImpl",
                           .listenerName = L"QZDetectWebProxyServerThreadProc",
                           .port = 15292,
                           .connectionLifetime = kNoTimeLimit}} {}

}  // namespace k7
