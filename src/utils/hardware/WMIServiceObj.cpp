#include "utils/hardware/WMIServiceObj.h"

#include <oleauto.h>

#include "utils/threads/Wait.h"

namespace k7 {
namespace {

using BasicString = UniqueHandle<BSTR, SysFreeString>;
using Step = WmiFailure::Step;

constexpr long kStopCheckIntervalMs = 100;

BasicString basicString(const wchar_t* text) {
    return BasicString{SysAllocString(text)};
}

StringMap readProperties(IWbemClassObject& object, const StringList& names) {
    StringMap values;
    for (const std::wstring& name : names) {
        VARIANT value{};
        const UniqueHandle<VARIANT*, VariantClear> cleared{&value};
        if (FAILED(object.Get(name.c_str(), 0, &value, nullptr, nullptr))) continue;
        if (value.vt == VT_BSTR) values[name] = value.bstrVal ? value.bstrVal : L"";
        if (value.vt == VT_I4) values[name] = std::to_wstring(value.lVal);
    }
    return values;
}

}  // namespace

WMIServiceObj::WMIServiceObj() {
    failure_ = connect();
}

std::optional<WmiFailure> WMIServiceObj::connect() {
    if (!apartment_) return WmiFailure{Step::Com, apartment_.result()};

    HRESULT result = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                          RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    if (FAILED(result) && result != RPC_E_TOO_LATE) securityError_ = result;

    Reference<IWbemLocator> locator;
    result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(locator.put()));
    if (FAILED(result)) return WmiFailure{Step::Locator, result};

    result = locator.get()->ConnectServer(basicString(L"ROOT\\CIMV2").get(), nullptr, nullptr,
                                          nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr,
                                          services_.put());
    if (FAILED(result)) return WmiFailure{Step::Connect, result};

    result =
        CoSetProxyBlanket(services_.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                          RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(result)) return WmiFailure{Step::ProxyBlanket, result};
    return std::nullopt;
}

WmiAnswer WMIServiceObj::execQuery(const std::wstring& source, const StringList& properties) const {
    WmiAnswer answer{.failure = failure_, .securityError = securityError_};
    if (failure_) return answer;
    const HRESULT result = collect(L"SELECT * FROM " + source, properties, answer.objects);
    if (FAILED(result)) answer.failure = WmiFailure{Step::Query, result};
    return answer;
}

HRESULT WMIServiceObj::collect(const std::wstring& query, const StringList& properties,
                               std::vector<StringMap>& objects) const {
    Reference<IEnumWbemClassObject> walk;
    HRESULT result = services_.get()->ExecQuery(
        basicString(L"WQL").get(), basicString(query.c_str()).get(),
        WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY, nullptr, walk.put());
    while (result == WBEM_S_NO_ERROR || result == WBEM_S_TIMEDOUT) {
        if (isStopping()) return E_ABORT;
        Reference<IWbemClassObject> object;
        ULONG count = 0;
        result = walk.get()->Next(kStopCheckIntervalMs, 1, object.put(), &count);
        if (count == 1) objects.push_back(readProperties(*object.get(), properties));
    }
    return result;
}

}  // namespace k7
