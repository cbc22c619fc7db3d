#include "utils/TimeUtils.h"

#include <windows.h>

namespace k7::TimeUtils {

int32_t getUTCOffsetMillis() {
    TIME_ZONE_INFORMATION zone{};
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return 0;
    // A bias is in minutes west of UTC.
    return -(zone.Bias + zone.StandardBias) * 60'000;
}

}  // namespace k7::TimeUtils
