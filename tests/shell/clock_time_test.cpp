// Elapsed-time arithmetic and its hh:mm:ss.cc form.
#include <gtest/gtest.h>

#include "shell/clock_time.h"

namespace kavsol {
namespace {

// Arguments run from the largest unit to the smallest. No range is checked, so a test can ask for
// 100 hours.
ClockTime At(int32_t hours, int32_t minutes, int32_t seconds, int32_t hundredths) {
  ClockTime time;
  time.Hours = hours;
  time.Minutes = minutes;
  time.Seconds = seconds;
  time.Hundredths = hundredths;
  return time;
}

// The total counts hundredths of a second: from 12:30:10.50 to 12:31:25.80 is 75.30 seconds, so
// 7530.
TEST(ClockTime, DifferencesAndTheirText) {
  struct Case {
    ClockTime start;
    ClockTime now;
    int32_t total;
    const char* shown;
  };
  const Case cases[] = {
      {At(10, 0, 0, 0), At(10, 0, 0, 0), 0, "00:00:00.00"},
      {At(10, 0, 0, 0), At(10, 0, 59, 99), 5999, "00:00:59.99"},
      {At(10, 0, 0, 0), At(10, 1, 0, 0), 6000, "00:01:00.00"},
      {At(10, 0, 0, 0), At(11, 0, 0, 0), 360000, "01:00:00.00"},
      {At(12, 30, 10, 50), At(12, 31, 25, 80), 7530, "00:01:15.30"},
      // Borrowing across every field.
      {At(9, 59, 59, 99), At(10, 0, 0, 0), 1, "00:00:00.01"},
      {At(0, 0, 0, 37), At(0, 0, 1, 74), 137, "00:00:01.37"},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a total that was not written fails even where the difference is 0.
    int32_t total = -1;
    const ClockTime elapsed = ClockDifference(c.now, c.start, total);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(ClockTimeText(elapsed), c.shown);
  }
}

// A now earlier than the start is taken as the next day. Here 100 - 8639950 is negative, and
// adding the 8640000 hundredths of a day gives 150.
TEST(ClockTime, AcrossMidnightADayIsAdded) {
  int32_t total = 0;
  ClockTime elapsed = ClockDifference(At(0, 0, 1, 0), At(23, 59, 59, 50), total);
  EXPECT_EQ(total, 150);
  EXPECT_EQ(ClockTimeText(elapsed), "00:00:01.50");
  elapsed = ClockDifference(At(1, 0, 0, 0), At(23, 0, 0, 0), total);
  EXPECT_EQ(total, 2 * 360000);
  EXPECT_EQ(ClockTimeText(elapsed), "02:00:00.00");
}

// Two digits are a least width filled with zeros, not a limit that cuts.
TEST(ClockTime, LongHoursKeepAllTheirDigits) {
  EXPECT_EQ(ClockTimeText(At(100, 2, 3, 4)), "100:02:03.04");
  EXPECT_EQ(ClockTimeText(At(7, 0, 0, 5)), "07:00:00.05");
}

}  // namespace
}  // namespace kavsol
