#pragma once

#include <string>

namespace k7 {

class XMLParser;
class XmlElement;

// The applet that receives a record's action message.
struct ActionReceiverClientInfo {
    std::wstring id;
    std::wstring version;
    std::wstring instanceId;

    // From anywhere in the document.
    static ActionReceiverClientInfo foundIn(const XMLParser& document);
    XmlElement toElement() const;

    bool operator==(const ActionReceiverClientInfo&) const = default;
};

}  // namespace k7
