#include "processes/SiblingWorkflows.h"

#include "core/context/ApplicationContext.h"
#include "panels/PanelsBLManager.h"
#include "processes/PelloraHandler.h"
#include "processes/QznHandler.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

void pingPelaProcess() {
    PelloraHandler& pellora = ApplicationContext::getInstance().pelloraHandler();
    const bool isUp = pellora.isStartedUp() || pellora.isRunning();
    if (!isUp) pellora.launchPellora(false);
    ProcessManager::getInstance().registerProcess(kPellora, Heartbeat{}, isUp, pellora);
}

void pingQznProcess() {
    QznHandler& qzn = ApplicationContext::getInstance().qznHandler();
    ProcessManager::getInstance().registerProcess(kQzn, qzn.heartbeat(),
                                                  qzn.isInitialized() || qzn.isRunning(), qzn);
}

void sendInitSyncWorkflow() {
    pingPelaProcess();
    ApplicationContext::getInstance().panelsManager().broadcastToPanels(L"InitSyncWorkflow", {},
                                                                        true);
}

void sendFinalizeSyncWorkflow(const std::wstring& eventType, bool selfupdate,
                              const std::wstring& errorType, const std::wstring& errorCode,
                              const std::wstring& progress) {
    ApplicationContext& context = ApplicationContext::getInstance();
    context.processManager().unregisterProcess(kPellora.id);
    context.pelloraHandler().markStopped();
    const std::wstring state = xmlOf(L"data", {{L"selfupdate", selfupdate},
                                               {L"eventType", eventType},
                                               {L"errorType", errorType},
                                               {L"errorCode", errorCode},
                                               {L"progress", progress}});
    context.panelsManager().broadcastToPanels(L"FinalizeSyncWorkflow", state, true);
}

}  // namespace k7
