#pragma once

#include "utils/hardware/Hardware.h"

namespace k7::testbed {

// The linked library's machine for as long as this lives. Change it only between calls.
class ScriptedHardware : public Hardware {
public:
    static constexpr auto kFixedDisks = L"Win32_DiskDrive where interfaceType != 'USB'";
    static constexpr auto kUsbDisks = L"Win32_DiskDrive where interfaceType = 'USB'";

    std::vector<PciAdapter> pciNetworkAdapters() override { return adapters; }
    std::vector<EthernetInterface> ethernetInterfaces() override { return interfaces; }
    std::optional<std::string> processorBrand() override { return brand; }
    WmiAnswer queryWmi(const std::wstring& source, const StringList& /*properties*/) override {
        if (failure) return {.failure = WmiFailure{*failure, -1}};
        return {objects[source]};
    }

    void setSerials(const std::wstring& source, const StringList& serials) {
        objects[source].clear();
        for (const std::wstring& serial : serials)
            objects[source].push_back({{L"SerialNumber", serial}});
    }

    std::vector<PciAdapter> adapters;
    std::vector<EthernetInterface> interfaces;
    std::optional<std::string> brand = "Test Processor";
    // By the source of the query that finds them.
    std::map<std::wstring, std::vector<StringMap>> objects;
    std::optional<WmiFailure::Step> failure;

private:
    Seam<Hardware>::Override override_{*this};
};

}  // namespace k7::testbed
