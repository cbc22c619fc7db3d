#pragma once

#include <string>
#include <vector>

namespace k7 {

struct Observer {
    std::wstring type;
    std::wstring subtype;
};

// The payload that registers observers with the notification engine. False without a namespace.
bool buildObserversListXml(std::wstring& out, const std::vector<Observer>& observers,
                           const std::wstring& nameSpace);

}  // namespace k7
