#include "core/clients/ContainerUIClient.h"

#include "core/host/Applets.h"

namespace k7 {

ContainerUIClient::ContainerUIClient(const ExternalGateway& gateway)
    : ContainerClient{ClientAddress::fromLibraryTo(applet::kNativeUI, gateway), gateway, false} {}

std::wstring ContainerUIClient::sendMessage(const std::wstring& name, const std::wstring& payload,
                                            bool isAsync, bool /*mainThread*/) const {
    return ContainerClient::sendMessage(name, payload, isAsync, true);
}

void ContainerUIClient::showUpdateDialog() const {
    post(L"ShowUpdateDialog");
}

void ContainerUIClient::setWaitingSpinner(bool show) const {
    post(show ? L"ShowWaitingSpinner" : L"HideWaitingSpinner");
}

bool ContainerUIClient::showIvxErrorDialog(const AlertData& alert) const {
    return post(L"ShowIvxErrorDialog", alert.toXml());
}

void ContainerUIClient::hideWaitingSpinner2() const {
    ask(L"HideWaitingSpinner2");
}

std::wstring ContainerUIClient::isMenuItemWithContextEnabled(const std::wstring& payload) const {
    return ask(L"IsMenuItemWithContextEnabled", payload);
}

}  // namespace k7
