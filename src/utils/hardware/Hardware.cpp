#include "utils/hardware/Hardware.h"

#include <winsock2.h>
#include <windows.h>

// The interface table is declared only after this one.
#include <ws2ipdef.h>
// The rest.
#include <cfgmgr32.h>
#include <cpuid.h>
#include <iphlpapi.h>
#include <setupapi.h>

#include <cstring>
#include <span>

#include "utils/Handle.h"
#include "utils/hardware/WMIServiceObj.h"

namespace k7 {
namespace {

// These limits decide what goes into the machine signature, and so belong to the store's format.
constexpr size_t kDescriptionBytesLimit = 256;
constexpr size_t kLongestId = 511;

constexpr unsigned kFirstBrandLeaf = 0x80000002;
constexpr unsigned kBrandLeaves = 3;

class Device {
public:
    Device(HDEVINFO list, SP_DEVINFO_DATA data) : list_{list}, data_{data} {}

    // The first text of the property. Empty when it takes `bytesLimit` or more.
    std::wstring text(DWORD property, size_t bytesLimit = SIZE_MAX) {
        DWORD size = 0;
        read(property, nullptr, 0, &size);
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        if (size >= bytesLimit || !read(property, value.data(), size)) return {};
        return value.substr(0, value.find(L'\0'));
    }

    int32_t number(DWORD property) {
        int32_t value = 0;
        DWORD type = REG_NONE;
        const bool found = read(property, &value, sizeof value, nullptr, &type);
        return found && type == REG_DWORD ? value : 0;
    }

    std::wstring instanceId() {
        wchar_t id[kLongestId + 1] = {};
        return SetupDiGetDeviceInstanceIdW(list_, &data_, id, std::size(id), nullptr) ? id : L"";
    }

    bool isDisabled() const {
        ULONG status = 0;
        ULONG problem = 0;
        return CM_Get_DevNode_Status(&status, &problem, data_.DevInst, 0) == CR_SUCCESS &&
               (status & DN_HAS_PROBLEM) && problem == CM_PROB_DISABLED;
    }

private:
    bool read(DWORD property, void* buffer, DWORD size, DWORD* needed = nullptr,
              DWORD* type = nullptr) {
        return SetupDiGetDeviceRegistryPropertyW(list_, &data_, property, type,
                                                 static_cast<BYTE*>(buffer), size, needed);
    }

    HDEVINFO list_;
    SP_DEVINFO_DATA data_;
};

}  // namespace

std::vector<PciAdapter> Hardware::pciNetworkAdapters() {
    const UniqueHandle<HDEVINFO, SetupDiDestroyDeviceInfoList> list{
        SetupDiGetClassDevsW(nullptr, L"PCI", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT)};
    std::vector<PciAdapter> adapters;
    SP_DEVINFO_DATA data{.cbSize = sizeof data};
    for (DWORD index = 0; list && SetupDiEnumDeviceInfo(list.get(), index, &data); ++index) {
        Device device{list.get(), data};
        if (device.text(SPDRP_CLASS) != L"Net") continue;
        const std::wstring hardwareId = device.text(SPDRP_HARDWAREID);
        adapters.push_back({.description = device.text(SPDRP_DEVICEDESC, kDescriptionBytesLimit),
                            .hardwareId = hardwareId.substr(hardwareId.find(L'\\') + 1, kLongestId),
                            .instanceId = device.instanceId(),
                            .busNumber = device.number(SPDRP_BUSNUMBER),
                            .address = device.number(SPDRP_ADDRESS),
                            .disabled = device.isDisabled()});
    }
    return adapters;
}

std::vector<EthernetInterface> Hardware::ethernetInterfaces() {
    UniqueHandle<MIB_IF_TABLE2*, FreeMibTable> table;
    if (GetIfTable2Ex(MibIfTableRaw, table.put()) != NO_ERROR) return {};
    std::vector<EthernetInterface> interfaces;
    for (const MIB_IF_ROW2& row : std::span{&table.get()->Table[0], table.get()->NumEntries}) {
        if (row.Type == IF_TYPE_ETHERNET_CSMACD &&
            row.InterfaceAndOperStatusFlags.HardwareInterface) {
            interfaces.push_back(
                {row.Description,
                 {row.PhysicalAddress, row.PhysicalAddress + row.PhysicalAddressLength}});
        }
    }
    return interfaces;
}

std::optional<std::string> Hardware::processorBrand() {
    unsigned words[kBrandLeaves][4] = {};
    for (unsigned leaf = 0; leaf < kBrandLeaves; ++leaf) {
        auto& [a, b, c, d] = words[leaf];
        if (!__get_cpuid(kFirstBrandLeaf + leaf, &a, &b, &c, &d)) return std::nullopt;
    }
    char brand[sizeof words + 1] = {};
    std::memcpy(brand, words, sizeof words);
    return brand;
}

WmiAnswer Hardware::queryWmi(const std::wstring& source, const StringList& properties) {
    return WMIServiceObj{}.execQuery(source, properties);
}

}  // namespace k7
