// The facts about this machine that the store's keys are derived from. WMI is slow, so what it has
// answered is kept until the library is finalised. Callable from any thread.
#pragma once

#include "utils/Types.h"
#include "utils/hardware/MachineSignature.h"

namespace k7::MachineSeeds {

// One that is not repeatable is not kept, so that the next call asks again.
MachineSignature signature();
// The serial numbers of the disks that are not on USB, in WMI's order.
StringList fixedDiskSerials();
// Never kept, because these come and go.
StringList usbDiskSerials();

void forget();

}  // namespace k7::MachineSeeds
