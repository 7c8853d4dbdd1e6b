// FAT packed date and time <-> host time stamps.
#include "platform/fat_time.h"

#include <algorithm>
#include <cstddef>
#include <ctime>

namespace kavsol {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;  // 1980 + 127, the most the 7-bit year field holds

uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  const uint32_t date = static_cast<uint32_t>(((year - kFirstYear) << 9) | (month << 5) | day);
  const uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

// The last few times packed. A run looks up the same few names again and again (every
// directory of a walk, its source, its destination), and every look-up packs the entry's
// time: a conversion to local time each, of 700 instructions. The answers stay right while
// the C library keeps the zone it read: localtime_r never reads it again, mktime and tzset
// do (a changed TZ or zone file), and UnpackFatTime, the program's one call of either,
// forgets them.
struct PackedTimes {
  static constexpr size_t kKept = 8;
  int64_t seconds[kKept] = {};
  uint32_t packed[kKept] = {};
  size_t count = 0;  // entries in use
  size_t next = 0;   // the one to replace next
};
PackedTimes g_packedTimes;

uint32_t PackLocal(int64_t hostSeconds) {
  const auto seconds = static_cast<std::time_t>(hostSeconds);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return hostSeconds < 0 ? Pack(kFirstYear, 1, 1, 0, 0, 0) : Pack(kLastYear, 12, 31, 23, 59, 58);
  }
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) return Pack(kFirstYear, 1, 1, 0, 0, 0);
  if (year > kLastYear) return Pack(kLastYear, 12, 31, 23, 59, 58);
  // A leap second (60) stays in its minute, as second 58.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return Pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second);
}

}  // namespace

uint32_t PackFatTime(int64_t hostSeconds) {
  PackedTimes& kept = g_packedTimes;
  for (size_t i = 0; i < kept.count; ++i) {
    if (kept.seconds[i] == hostSeconds) return kept.packed[i];
  }
  const uint32_t packed = PackLocal(hostSeconds);
  kept.seconds[kept.next] = hostSeconds;
  kept.packed[kept.next] = packed;
  kept.count = std::max(kept.count, kept.next + 1);
  kept.next = (kept.next + 1) % PackedTimes::kKept;
  return packed;
}

int64_t UnpackFatTime(uint32_t packed) {
  const uint32_t date = packed >> 16;
  const uint32_t time = packed & 0xFFFFu;
  std::tm local{};
  local.tm_year = static_cast<int>(kFirstYear + (date >> 9)) - 1900;
  local.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  local.tm_mday = static_cast<int>(date & 0x1F);
  local.tm_hour = static_cast<int>(time >> 11);
  local.tm_min = static_cast<int>((time >> 5) & 0x3F);
  local.tm_sec = static_cast<int>((time & 0x1F) * 2);
  local.tm_isdst = -1;  // whatever daylight saving time held on that day
  // mktime reads the zone again when TZ or the zone file changed: the times packed in the
  // old one go.
  ForgetPackedTimes();
  return static_cast<int64_t>(std::mktime(&local));
}

void ForgetPackedTimes() { g_packedTimes = PackedTimes{}; }

}  // namespace kavsol
