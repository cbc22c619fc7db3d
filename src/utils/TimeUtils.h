#pragma once

#include <cstdint>

namespace k7::TimeUtils {

// Of the local standard time, so without daylight saving. Positive east of UTC.
int32_t getUTCOffsetMillis();

}  // namespace k7::TimeUtils
