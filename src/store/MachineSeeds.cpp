#include "store/MachineSeeds.h"

#include "utils/hardware/Hardware.h"
#include "utils/log/KweLogger.h"
#include "utils/threads/Guarded.h"

namespace k7::MachineSeeds {
namespace {

const KweLog log{L"CryptEngine"};

// Neither lock is held while WMI is asked: COM may dispatch the host's window messages meanwhile.
Guarded<MachineSignature> keptSignature;
Guarded<StringList> keptFixedDiskSerials;

void report(WmiFailure failure) {
    using enum WmiFailure::Step;
    const int32_t code = failure.code;
    switch (failure.step) {
        case Com:
            return log.logWarn(
                L"Failed to Coinitialize in getHardDiskSerialNumber. Error code = 0x%x", code);
        case Locator:
            return log.logWarn(L"Failed to create IWbemLocator object. Err code = 0x%x", code);
        case Connect:
            return log.logWarn(
                L"Could not connect while getting hdd serial number. Error code = 0x%x", code);
        case ProxyBlanket:
            return log.logWarn(L"Could not set proxy blanket. Error code = 0x%x", code);
        case Query:
            return log.logWarn(L"Query for operating system name failed. Error code = 0x%x", code);
    }
}

StringList getHardDiskSerialNumber(const std::wstring& condition) {
    constexpr auto kSerialNumber = L"SerialNumber";
    const WmiAnswer answer =
        Seam<Hardware>::get().queryWmi(L"Win32_DiskDrive where " + condition, {kSerialNumber});
    if (answer.securityError != 0) {
        log.logWarn(L"Failed to initialize security. Error code = 0x%x", answer.securityError);
        return {};
    }
    if (answer.failure) {
        report(*answer.failure);
        return {};
    }
    StringList serials;
    for (const StringMap& disk : answer.objects) {
        if (disk.contains(kSerialNumber)) {
            serials.push_back(disk.at(kSerialNumber));
        } else {
            log.logWarn(L" Failed in getting serial Error is :%d", ERROR_NOT_FOUND);
        }
    }
    return serials;
}

}  // namespace

MachineSignature signature() {
    if (auto kept = keptSignature.copy(); kept.isRepeatable) return kept;
    MachineSignature fresh = GenerateMachineSignature();
    if (fresh.isRepeatable) keptSignature.set(fresh);
    return fresh;
}

StringList fixedDiskSerials() {
    if (auto kept = keptFixedDiskSerials.copy(); !kept.empty()) return kept;
    StringList fresh = getHardDiskSerialNumber(L"interfaceType != 'USB'");
    keptFixedDiskSerials.set(fresh);
    return fresh;
}

StringList usbDiskSerials() {
    return getHardDiskSerialNumber(L"interfaceType = 'USB'");
}

void forget() {
    keptSignature.set({});
    keptFixedDiskSerials.set({});
}

}  // namespace k7::MachineSeeds
