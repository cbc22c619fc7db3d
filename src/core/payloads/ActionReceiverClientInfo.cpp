#include "core/payloads/ActionReceiverClientInfo.h"

#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

ActionReceiverClientInfo ActionReceiverClientInfo::foundIn(const XMLParser& document) {
    return {.id = document.valueOf(L"//ActionReceiverClientInfo/id"),
            .version = document.valueOf(L"//ActionReceiverClientInfo/version"),
            .instanceId = document.valueOf(L"//ActionReceiverClientInfo/instanceId")};
}

XmlElement ActionReceiverClientInfo::toElement() const {
    return {L"ActionReceiverClientInfo",
            {{L"id", id}, {L"version", version}, {L"instanceId", instanceId}}};
}

}  // namespace k7
