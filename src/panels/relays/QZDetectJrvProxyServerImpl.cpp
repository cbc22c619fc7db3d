#include "panels/relays/QZDetectJrvProxyServerImpl.h"

#include "panels/JRVClientManager.h"

namespace k7 {

QZDetectJrvProxyServerImpl::QZDetectJrvProxyServerImpl()
    : QZDetectProxyServer{
          {.className = L"QZDetectJrvProxyServerImpl",
           .listenerName = L"QZDetectJrvProxyServerThreadProc",
           .port = 15393,
           .connectionLifetime = 5s,
           .onAccepted = [](const std::wstring& jrvUrl) { JRVClientManager::connect(jrvUrl); }}} {}

}  // namespace k7
