// The command clock: time-of-day readings, the elapsed time between two of them, and its
// hh:mm:ss.cc form.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kavsol {

// A time of day as read from the clock, or an elapsed time computed from two readings.
struct ClockTime {
  int32_t Hours = 0;
  int32_t Minutes = 0;
  int32_t Seconds = 0;
  int32_t Hundredths = 0;
};

// The reading taken when the command started. The shell takes it just before it calls the
// command; the archive operation takes it again after its overwrite question, so that the
// time spent waiting for the answer is not counted.
extern ClockTime CommandClock;

inline constexpr int32_t kHundredthsPerDay = 24 * 360000;

// Clears `start`, then stores the current time of day in it.
void ReadClock(ClockTime& start);
// The difference `now` - `start` split into hours, minutes, seconds and hundredths; `total`
// receives it in hundredths. A difference that is negative means the command ran across
// midnight, so a day is added.
ClockTime ClockDifference(const ClockTime& now, const ClockTime& start, int32_t& total);
// Reads the clock into `elapsed`, replaces it by the difference to `start` and returns that
// difference in hundredths.
int32_t ElapsedSince(ClockTime& elapsed, const ClockTime& start);
// "hh:mm:ss.cc": each field right-aligned in two columns (a longer number keeps all its
// digits), blanks shown as zeros.
Text ClockTimeText(const ClockTime& elapsed);
// Writes ClockTimeText at (column, row) and flushes the console.
void WriteClockTime(int column, int row, const ClockTime& elapsed);

}  // namespace kavsol
