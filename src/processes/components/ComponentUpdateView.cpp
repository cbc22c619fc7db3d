#include "processes/components/ComponentUpdateView.h"

#include <algorithm>
#include <cwchar>

#include "core/VandrelCommonUtils.h"
#include "core/context/ApplicationContext.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

constexpr auto kHeaderText = L"UpdateHeaderTextEx";
constexpr auto kHideHeaderAlert = L"HideHeaderAlert";
constexpr auto kHideTopStatusBar = L"HideTopStatusBar";
constexpr auto kHideDialog = L"HideAppUpdateModalDialog";
constexpr auto kInstallAction = L"OnTopStatusBarInstallClicked";

std::wstring textOf(const std::wstring& key) {
    return VandrelCommonUtils::getLocalizedString(L"$$$/OQZK/Async/" + key);
}

std::wstring textOf(const std::wstring& key, const std::wstring& value) {
    constexpr std::wstring_view placeholder = L"{0}";
    std::wstring text = textOf(key);
    if (const size_t at = text.find(placeholder); at != text.npos) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

XmlElement button(const wchar_t* name, const wchar_t* key, const wchar_t* action) {
    return {name, {{L"text", textOf(key)}, {L"action", action}}};
}

}  // namespace

// Cut after every term, so that it never shows more than has been done.
int64_t overallProgress(const ComponentStates& states) {
    const auto share = static_cast<float>(100.0 / static_cast<double>(states.size()));
    const auto done = std::ranges::count(states, ComponentPhase::Done, &ComponentState::phase);
    auto total = static_cast<int64_t>(share * static_cast<float>(done));
    for (const ComponentState& state : states) {
        if (state.phase != ComponentPhase::InProgress && state.phase != ComponentPhase::Error)
            continue;
        const long percent = std::max(std::wcstol(state.progress.c_str(), nullptr, 10), 0L);
        total = static_cast<int64_t>(share / 100 * static_cast<float>(percent) +
                                     static_cast<float>(total));
    }
    return total;
}

void ComponentUpdateView::showUpdatesReady() const {
    clearHeaderText();
    send(kHideHeaderAlert);
    send(L"ShowTopStatusBar",
         xmlOf(L"data", {{L"style", L"QZNInstall"},
                         {L"iconType", L"info"},
                         {L"messageText", textOf(L"TopBlueBarText")},
                         button(L"primaryButton", L"TopBlueBarButton", kInstallAction)}));
}

void ComponentUpdateView::showOverallProgress(const ComponentStates& states) const {
    send(kHideHeaderAlert);
    send(kHideTopStatusBar);
    send(kHideDialog);
    const std::wstring percentage = std::to_wstring(overallProgress(states));
    send(kHeaderText, xmlOf(L"data", {{L"text", textOf(L"HeaderBarText")},
                                      {L"percentage", textOf(L"HeaderBarProgress", percentage)}}));
}

void ComponentUpdateView::showError() const {
    clearHeaderText();
    send(kHideTopStatusBar);
    send(L"ShowHeaderAlert", xmlOf(L"data", {{L"iconType", L"error"},
                                             {L"hoverText", textOf(L"HeaderAlertHoverText")},
                                             {L"action", L"OnHeaderAlertClick"}}));
}

void ComponentUpdateView::showNothing() const {
    send(kHideTopStatusBar);
    send(kHideHeaderAlert);
    clearHeaderText();
}

void ComponentUpdateView::showAppUpdateModalDialog(const std::wstring& errorCode) const {
    send(L"ShowAppUpdateModalDialog",
         xmlOf(L"data", {{L"titleText", textOf(L"HeaderAlertPopupTitle")},
                         {L"messageText", textOf(L"HeaderAlertPopupMessage", errorCode)},
                         button(L"primaryButton", L"HeaderAlertPopupPrimaryButton", kInstallAction),
                         button(L"secondaryButton", L"HeaderAlertPopupSecondaryButton",
                                L"OnHeaderAlertLearnMore")}));
}

void ComponentUpdateView::hideOffers() const {
    send(kHideTopStatusBar);
    send(kHideDialog);
    send(kHideHeaderAlert);
}

void ComponentUpdateView::send(const wchar_t* name, const std::wstring& payload) const {
    context_.sendAsyncMessageToUINative(name, payload);
}

void ComponentUpdateView::clearHeaderText() const {
    send(kHeaderText, xmlOf(L"data", {{L"text", L""}}));
}

}  // namespace k7
