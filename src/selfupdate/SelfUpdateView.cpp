#include "selfupdate/SelfUpdateView.h"

#include "core/VandrelCommonUtils.h"
#include "core/context/ApplicationContext.h"
#include "selfupdate/KeepUpToDate.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using VandrelCommonUtils::getLocalizedString;

XmlElement locStrings() {
    static constexpr std::pair<const wchar_t*, const wchar_t*> kTexts[] = {
        {L"update", L"$$$/OQZK/SelfUpdate/Update=Update Available"},
        {L"installing", L"$$$/OQZK/SelfUpdate/Installing=Installing Update..."},
        {L"percent", L"$$$/OQZK/SelfUpdate/Percent={0}%"},
        {L"fullReleaseNotes", L"$$$/OQZK/SelfUpdate/FullReleaseNotes=Full Release Notes"},
        {L"version", L"$$$/OQZK/SelfUpdate/Version=Features in Version {0}:"},
    };
    XmlElement texts{L"locStrings"};
    for (const auto& [name, reference] : kTexts) texts.add(name, getLocalizedString(reference));
    return texts;
}

XmlElement releaseNotesInfo(const UpdateOffer& offer) {
    return {L"releaseNotesInfo",
            {{L"version", offer.version},
             {L"releaseNotesText", offer.releaseNotes},
             {L"notesLink",
              {{L"link", getLocalizedString(L"$$$/OQZK/OQZ_SU_FullReleaseNotesText")},
               {L"clickAction", L"onFullReleaseNotesLinkClick"}}}}};
}

XmlElement actionButtons(const UpdateOffer& offer, bool showCheckBox) {
    return {
        L"ActionButtons",
        {actionButton(L"PrimaryButton", L"$$$/OQZK/OQZ_SU_InstallNow", L"onInstallSelfUpdateClick"),
         offer.quitInsteadOfRemind
             ? actionButton(L"SecondaryButton", L"$$$/OQZK/OQZ_SU_Quit", L"onQuitClickSU")
             : actionButton(L"SecondaryButton", L"$$$/OQZK/OQZ_SU_RemindMeLater",
                            L"onRemindMeLaterClick"),
         actionButton(L"PrimaryCheckBox", L"$$$/OQZK/AutoSelfUpdate/PrefString",
                      L"onSelfUpdatePreferenceCheckBoxClick", showCheckBox)
             .add(L"state", KeepUpToDate::stateText(offer.keepUpToDate))}};
}

}  // namespace

void initSelfUpdateView(ApplicationContext& context, const UpdateOffer& offer) {
    sendSelfUpdateMessage(context, L"InitSelfUpdateView",
                          {locStrings(), releaseNotesInfo(offer),
                           actionButtons(offer, context.features.showAlwaysUpToDateCheckbox)});
}

void revealSelfUpdateView(ApplicationContext& context) {
    sendSelfUpdateMessage(context, L"ShowSelfUpdateView");
}

void hideSelfUpdateView(ApplicationContext& context) {
    sendSelfUpdateMessage(context, L"HideSelfUpdateView");
}

void switchSelfUpdateView(ApplicationContext& context, SelfUpdatePage page) {
    const auto* id = page == SelfUpdatePage::Progress ? L"Screen_Progress" : L"Screen_ReleaseNotes";
    sendSelfUpdateMessage(context, L"SwitchSelfUpdateView", {{L"screenID", id}});
}

void sendSelfUpdateMessage(ApplicationContext& context, const wchar_t* instruction,
                           std::initializer_list<XmlElement> content) {
    XmlElement data{L"data"};
    data.add(L"messageName", instruction);
    for (const XmlElement& element : content) data.add(element);
    context.sendSyncMessageToUINative(L"SelfUpdateMessage", data.toString());
}

XmlElement actionButton(const wchar_t* role, const wchar_t* label, const wchar_t* clickAction,
                        bool show) {
    return XmlElement{role}
        .attribute(L"show", show)
        .add(L"name", getLocalizedString(label))
        .add(L"clickAction", clickAction);
}

}  // namespace k7
