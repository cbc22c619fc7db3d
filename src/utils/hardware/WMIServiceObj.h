#pragma once

#include <windows.h>

#include <wbemcli.h>

#include "utils/Handle.h"
#include "utils/hardware/ComApartment.h"
#include "utils/hardware/Hardware.h"

namespace k7 {

// A connection to the WMI namespace ROOT\CIMV2. It belongs to the thread that made it.
class WMIServiceObj {
public:
    WMIServiceObj();

    // Tells of a failed connection too. A stop makes the query fail.
    WmiAnswer execQuery(const std::wstring& source, const StringList& properties) const;

private:
    static void release(IUnknown* object) { object->Release(); }
    template <typename Interface>
    using Reference = UniqueHandle<Interface*, release>;

    std::optional<WmiFailure> connect();
    HRESULT collect(const std::wstring& query, const StringList& properties,
                    std::vector<StringMap>& objects) const;

    ComApartment apartment_{COINIT_MULTITHREADED};
    Reference<IWbemServices> services_;
    HRESULT securityError_ = S_OK;
    std::optional<WmiFailure> failure_;
};

}  // namespace k7
