#include "core/host/ObserversList.h"

#include "utils/xml/XmlElement.h"

namespace k7 {

bool buildObserversListXml(std::wstring& out, const std::vector<Observer>& observers,
                           const std::wstring& nameSpace) {
    if (nameSpace.empty()) return false;
    XmlElement data{L"data"};
    for (const Observer& observer : observers) {
        data.add({L"observersList", {{L"type", observer.type}, {L"subtype", observer.subtype}}});
    }
    out = data.add(L"namespace", nameSpace).toString();
    return true;
}

}  // namespace k7
