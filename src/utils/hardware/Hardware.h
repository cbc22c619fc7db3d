#pragma once

#include <optional>

#include "utils/Seam.h"
#include "utils/Types.h"

namespace k7 {

struct PciAdapter {
    std::wstring description;
    // The first one, after its enumerator's name.
    std::wstring hardwareId;
    std::wstring instanceId;
    int32_t busNumber = 0;
    int32_t address = 0;
    bool disabled = false;
};

struct EthernetInterface {
    std::wstring description;
    std::string physicalAddress;
};

struct WmiFailure {
    enum class Step { Com, Locator, Connect, ProxyBlanket, Query };
    Step step;
    int32_t code;
};

struct WmiAnswer {
    // The text and 32-bit properties of each object. Those that are null or missing are left out.
    std::vector<StringMap> objects;
    std::optional<WmiFailure> failure;
    // Not 0 when the process's COM security was still unset and could not be set.
    int32_t securityError = 0;
};

// What the system reports of the machine. Reached through Seam<Hardware>, from any thread.
class Hardware {
public:
    virtual ~Hardware() = default;

    virtual std::vector<PciAdapter> pciNetworkAdapters();
    // The hardware ones, in the order of the system's table.
    virtual std::vector<EthernetInterface> ethernetInterfaces();
    // Nothing when the processor is too old to have one.
    virtual std::optional<std::string> processorBrand();
    // `source` is a class of ROOT\CIMV2, with a condition if wanted.
    virtual WmiAnswer queryWmi(const std::wstring& source, const StringList& properties);
};

}  // namespace k7
