// Opens, fills, switches and closes the update screen, which the native UI draws. The progress and
// error pages are SelfUpdateUIManager's. Callable from any thread.
#pragma once

#include "utils/xml/XmlElement.h"

namespace k7 {

class ApplicationContext;

struct UpdateOffer {
    std::wstring version;
    // JSON, or empty.
    std::wstring releaseNotes;
    bool quitInsteadOfRemind = false;
    bool keepUpToDate = false;
};

enum class SelfUpdatePage { ReleaseNotes, Progress };

void initSelfUpdateView(ApplicationContext& context, const UpdateOffer& offer);
void revealSelfUpdateView(ApplicationContext& context);
void hideSelfUpdateView(ApplicationContext& context);
void switchSelfUpdateView(ApplicationContext& context, SelfUpdatePage page);

void sendSelfUpdateMessage(ApplicationContext& context, const wchar_t* instruction,
                           std::initializer_list<XmlElement> content = {});
// `label` is a localisation reference, and `clickAction` the message that a click sends back.
XmlElement actionButton(const wchar_t* role, const wchar_t* label, const wchar_t* clickAction,
                        bool show = true);

}  // namespace k7
