// The messages that every part of the library sends by way of the context.
#include "core/clients/AnalyicsClient.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/UserProfileData.h"
#include "messages/VandrelMessageHandler.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

ContainerMessage toNativeUI(const std::wstring& name, const std::wstring& payload,
                            bool mainThread) {
    return {.targetID = applet::kNativeUI,
            .targetVersion = applet::kVersion,
            .message = name,
            .xmlData = payload,
            .mainThread = mainThread};
}

}  // namespace

std::wstring ApplicationContext::sendSyncMessageToUINative(const std::wstring& name,
                                                           const std::wstring& payload,
                                                           bool mainThread) {
    return getExternalGateway().sendSyncMessageToApplet(toNativeUI(name, payload, mainThread));
}

std::wstring ApplicationContext::sendAsyncMessageToUINative(const std::wstring& name,
                                                            const std::wstring& payload,
                                                            bool mainThread) {
    return getExternalGateway().sendAsyncMessageToApplet(toNativeUI(name, payload, mainThread));
}

std::wstring ApplicationContext::sendMessageToCore(const std::wstring& name,
                                                   const std::wstring& payload, bool isAsync) {
    return getExternalGateway().sendMessageToCore(
        {.message = name, .xmlData = payload, .isAsync = isAsync});
}

std::wstring ApplicationContext::sendMessageToProcessExe(const std::wstring& name,
                                                         const std::wstring& payload) {
    return getExternalGateway().dispatchToHost({.targetType = targetType::kProcessExe,
                                                .message = name,
                                                .xmlData = payload,
                                                .isAsync = true,
                                                .mainThread = true});
}

std::wstring ApplicationContext::handleMessage(const ContainerMessage& message) {
    return messageHandler().handle(message);
}

bool ApplicationContext::isQuitEnabled() {
    const std::wstring property = xmlOf(L"property", {{L"name", L"isQuitEnabled"}});
    return sendSyncMessageToUINative(L"GetPropertyValue", property) != L"false";
}

void ApplicationContext::sendAnalyticsEvent(const std::wstring& name, const StringMap& parameters,
                                            const std::wstring& subCode) {
    AnalyicsClient{*this}.sendUKQEvent(name, {}, parameters, subCode,
                                       getUserProfileData().userGuid());
}

void ApplicationContext::sendIngestAnalyticsEvent(const StringMap& parameters) {
    AnalyicsClient{*this}.sendIngestEvent(parameters);
}

}  // namespace k7
