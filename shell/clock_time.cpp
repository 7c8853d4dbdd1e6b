// The command clock: readings of the time of day and the elapsed-time arithmetic.
#include "shell/clock_time.h"

#include <cstdio>

#include "shell/console.h"

namespace kavsol {

ClockTime CommandClock;

void ReadClock(ClockTime& start) {
  start = ClockTime{};
  int32_t now = Host().TimeOfDay();
  if (now < 0 || now >= kHundredthsPerDay) now = 0;  // a clock out of range counts as midnight
  start.Hours = now / 360000;
  start.Minutes = now / 6000 % 60;
  start.Seconds = now / 100 % 60;
  start.Hundredths = now % 100;
}

ClockTime ClockDifference(const ClockTime& now, const ClockTime& start, int32_t& total) {
  // Readings are times of day, so every field stays far below the 32-bit range.
  int32_t t = (((now.Hours - start.Hours) * 60 + (now.Minutes - start.Minutes)) * 60 +
               (now.Seconds - start.Seconds)) * 100 + (now.Hundredths - start.Hundredths);
  if (t < 0) t += kHundredthsPerDay;
  total = t;
  ClockTime elapsed;
  elapsed.Hours = t / 360000;
  elapsed.Minutes = (t - elapsed.Hours * 360000) / 6000;
  elapsed.Seconds = (t - elapsed.Hours * 360000 - elapsed.Minutes * 6000) / 100;
  elapsed.Hundredths = t - elapsed.Hours * 360000 - elapsed.Minutes * 6000 - elapsed.Seconds * 100;
  return elapsed;
}

int32_t ElapsedSince(ClockTime& elapsed, const ClockTime& start) {
  ReadClock(elapsed);
  int32_t total = 0;
  elapsed = ClockDifference(elapsed, start, total);
  return total;
}

Text ClockTimeText(const ClockTime& elapsed) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%2d:%2d:%2d.%2d", static_cast<int>(elapsed.Hours),
                static_cast<int>(elapsed.Minutes), static_cast<int>(elapsed.Seconds),
                static_cast<int>(elapsed.Hundredths));
  Text text = buffer;
  for (char& c : text) {
    if (c == ' ') c = '0';
  }
  return text;
}

void WriteClockTime(int column, int row, const ClockTime& elapsed) {
  Host().SetCursor(column, row);
  WriteText(ClockTimeText(elapsed));
  Host().FlushConsole();
}

}  // namespace kavsol
