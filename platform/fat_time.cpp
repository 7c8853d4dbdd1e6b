// FAT packed date and time <-> host time stamps.
#include "platform/fat_time.h"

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

}  // namespace

uint32_t PackFatTime(int64_t hostSeconds) {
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
  return static_cast<int64_t>(std::mktime(&local));
}

}  // namespace kavsol
