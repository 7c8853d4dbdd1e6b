// FAT packed time stamps <-> host times, with the rounding and the clamping at both ends.
#include "platform/fat_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kavsol {
namespace {

uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day) << 16) |
         static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
}

// The fields are local time; a fixed zone keeps the expectations exact.
class FatTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    saved_ = zone != nullptr ? zone : "";
    hadZone_ = zone != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    ForgetPackedTimes();
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    ForgetPackedTimes();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

TEST_F(FatTime, PacksLocalTimeWithSecondsRoundedDownToEven) {
  struct Case {
    int64_t seconds;
    uint32_t packed;
  };
  const Case cases[] = {
      {315532800, Packed(1980, 1, 1, 0, 0, 0)},        // the first moment
      {1718447400, Packed(2024, 6, 15, 10, 30, 0)},
      {1718447401, Packed(2024, 6, 15, 10, 30, 0)},    // odd second: down to even
      {1718447459, Packed(2024, 6, 15, 10, 30, 58)},
      {951782400, Packed(2000, 2, 29, 0, 0, 0)},       // a leap day
      {4354819198, Packed(2107, 12, 31, 23, 59, 58)},  // the last moment
  };
  for (const Case& c : cases) EXPECT_EQ(PackFatTime(c.seconds), c.packed) << c.seconds;
}

TEST_F(FatTime, YearsOutsideTheFieldAreClamped) {
  EXPECT_EQ(PackFatTime(0), Packed(1980, 1, 1, 0, 0, 0));                    // 1970
  EXPECT_EQ(PackFatTime(-86400 * 365), Packed(1980, 1, 1, 0, 0, 0));         // 1969
  EXPECT_EQ(PackFatTime(315532799), Packed(1980, 1, 1, 0, 0, 0));            // 1979-12-31 23:59:59
  EXPECT_EQ(PackFatTime(4354819200), Packed(2107, 12, 31, 23, 59, 58));      // 2108-01-01
  EXPECT_EQ(PackFatTime(int64_t{7258118400}), Packed(2107, 12, 31, 23, 59, 58));  // 2200
}

TEST_F(FatTime, UnpacksToHostSeconds) {
  EXPECT_EQ(UnpackFatTime(Packed(1980, 1, 1, 0, 0, 0)), 315532800);
  EXPECT_EQ(UnpackFatTime(Packed(2024, 6, 15, 10, 30, 58)), 1718447458);
  EXPECT_EQ(UnpackFatTime(Packed(2107, 12, 31, 23, 59, 58)), 4354819198);
}

TEST_F(FatTime, EvenTimesSurviveTheRoundTrip) {
  for (int64_t seconds = 315532800; seconds < 4354819198; seconds += 86399 * 37 + 2 * 977) {
    const int64_t even = seconds - (seconds % 2);
    EXPECT_EQ(UnpackFatTime(PackFatTime(even)), even) << even;
  }
}

// Packing the same moment again gives the same fields, and after the zone changed (mktime
// reads it again, as tzset does) the new zone's, never the fields kept from the old one.
TEST_F(FatTime, TimesPackedAgainFollowTheZone) {
  const int64_t seconds = 1718447400;  // 2024-06-15 10:30:00 UTC
  const uint32_t utc = Packed(2024, 6, 15, 10, 30, 0);
  const uint32_t fiveBehind = Packed(2024, 6, 15, 5, 30, 0);
  EXPECT_EQ(PackFatTime(seconds), utc);
  EXPECT_EQ(PackFatTime(seconds), utc);
  // More moments than are kept, then the first again.
  for (int64_t k = 1; k <= 20; ++k) EXPECT_EQ(PackFatTime(seconds + 2 * k), utc + k);
  EXPECT_EQ(PackFatTime(seconds), utc);
  setenv("TZ", "EST5", 1);
  // UnpackFatTime's mktime reads the zone anew.
  EXPECT_EQ(UnpackFatTime(utc), seconds + 5 * 3600);
  EXPECT_EQ(PackFatTime(seconds), fiveBehind);
  setenv("TZ", "UTC", 1);
  tzset();
  ForgetPackedTimes();
  EXPECT_EQ(PackFatTime(seconds), utc);
}

TEST(FatTimeLocal, RoundTripHoldsInTheMachinesZone) {
  // Midday avoids the hours a daylight saving change skips or repeats.
  const int64_t seconds = 1718452800;  // 2024-06-15 12:00:00 UTC
  EXPECT_EQ(UnpackFatTime(PackFatTime(seconds)), seconds);
}

}  // namespace
}  // namespace kavsol
