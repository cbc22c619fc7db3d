#include "core/payloads/AlertWithList.h"

#include "core/payloads/PayloadText.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

constexpr EnumNames<AlertListStyle, 4> kStyles{
    {L"float", L"modal", L"modal_noTitle", L"modal_noTitle_float"}, AlertListStyle::Modal};
constexpr EnumNames<AlertErrorType, 5> kErrorTypes{
    {L"AppsError", L"FontsError", L"FilesError", L"", L"App"}, AlertErrorType::AppsError};

std::vector<AlertListMessage> messagesIn(const XMLParser& xml) {
    std::vector<AlertListMessage> messages;
    for (const XMLNode& entry : xml.getNodeListForXQuery(L"/AlertWithList/messages/message")) {
        // Any icon but "none" shows one, an empty one too; no icon shows none.
        const bool showIcon =
            !entry.select(L"iconType").empty() && entry.valueOf(L"iconType") != L"none";
        messages.push_back({.heading = entry.valueOf(L"heading"),
                            .subHeading = entry.valueOf(L"subHeading"),
                            .linkText = entry.valueOf(L"linkText"),
                            .context = entry.valueOf(L"context"),
                            .onActionMessage = entry.valueOf(L"onActionMessage"),
                            .showIcon = showIcon});
    }
    return messages;
}

XmlElement elementOf(const std::vector<AlertListMessage>& messages) {
    XmlElement list{L"messages"};
    for (const AlertListMessage& entry : messages) {
        list.add({L"message",
                  {{L"heading", entry.heading},
                   {L"subHeading", entry.subHeading},
                   {L"linkText", entry.linkText},
                   {L"iconType", entry.showIcon ? L"warning" : L"none"},
                   {L"context", entry.context},
                   {L"onActionMessage", entry.onActionMessage}}});
    }
    return list;
}

}  // namespace

AlertWithList AlertWithList::fromXml(std::wstring_view text) {
    const XMLParser xml{text};
    if (!xml) return {};
    return {.type = kStyles.valueOf(xml.valueOf(L"/AlertWithList/type")),
            .title = xml.valueOf(L"/AlertWithList/title"),
            .heading = xml.valueOf(L"/AlertWithList/heading"),
            .subHeading = xml.valueOf(L"/AlertWithList/subHeading"),
            .picture = xml.valueOf(L"/AlertWithList/picture"),
            .iconType = kErrorTypes.valueOf(xml.valueOf(L"/AlertWithList/iconType")),
            .onActionMessage = xml.valueOf(L"/AlertWithList/onActionMessage"),
            .context = xml.valueOf(L"/AlertWithList/context"),
            .sendViaMainThread = xml.isTrue(L"/AlertWithList/sendViaMainThread"),
            .okText = xml.valueOf(L"/AlertWithList/okText"),
            .cancelText = xml.valueOf(L"/AlertWithList/cancelText"),
            .tertiatyButtonText = xml.valueOf(L"/AlertWithList/tertiatyButtonText"),
            .linkText = xml.valueOf(L"/AlertWithList/linkText"),
            .receiver = ActionReceiverClientInfo::foundIn(xml),
            .messages = messagesIn(xml)};
}

std::wstring AlertWithList::toXml() const {
    return xmlOf(L"AlertWithList", {{L"type", kStyles.nameOf(type)},
                                    {L"title", title},
                                    {L"heading", heading},
                                    {L"subHeading", subHeading},
                                    {L"picture", picture},
                                    {L"linkText", linkText},
                                    {L"iconType", kErrorTypes.nameOf(iconType)},
                                    {L"onActionMessage", onActionMessage},
                                    {L"sendViaMainThread", sendViaMainThread},
                                    {L"context", context},
                                    receiver.toElement(),
                                    {L"okText", okText},
                                    {L"cancelText", cancelText},
                                    {L"tertiatyButtonText", tertiatyButtonText},
                                    elementOf(messages)});
}

}  // namespace k7
