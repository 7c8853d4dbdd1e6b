// FAT packed date and time <-> host time stamps, both in local time.
#pragma once

#include <cstdint>

namespace kavsol {

// Packs host seconds (since 1970, UTC) as the FAT local date (high 16 bits) and time (low 16
// bits). Seconds are rounded down to even; years before 1980 give 1980-01-01 00:00:00 and
// years after 2107 give 2107-12-31 23:59:58, the ends of what the fields can hold.
uint32_t PackFatTime(int64_t hostSeconds);

// PackFatTime keeps its last few answers while the C library keeps the zone it read. Only
// mktime (UnpackFatTime, which forgets them itself) or tzset makes it read the zone again:
// whoever calls tzset after changing TZ calls this too.
void ForgetPackedTimes();

// Host seconds of a packed FAT local date and time. Fields out of range (month 0, day 31 of
// April, ...) roll over as the C library's calendar arithmetic rolls them.
int64_t UnpackFatTime(uint32_t packed);

}  // namespace kavsol
