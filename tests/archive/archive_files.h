// Helpers of the archive end-to-end tests: files with a given time stamp and mode, header
// patches that keep the check byte right, and the transcript's lines.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "support/run_program.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace kavsol::test {

// Bytes that no method compresses: a fixed pseudo-random sequence.
inline std::string NoiseData(size_t size, uint32_t seed = 1) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}

// The local time as the host's modification time.
inline time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return mktime(&local);
}

inline void SetModificationTime(const std::string& path, time_t when) {
  struct timespec times[2] = {};
  times[0].tv_sec = when;
  times[1].tv_sec = when;
  (void)utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline time_t ModificationTime(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

inline mode_t Mode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

inline bool Writable(const std::string& path) { return (Mode(path) & 0222) != 0; }

inline uint32_t HeaderField(const std::string& archive, size_t at, int length) {
  uint32_t value = 0;
  for (int i = 0; i < length; ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(archive[at + static_cast<size_t>(i)]))
             << (8 * i);
  }
  return value;
}

inline void PutHeaderField(std::string& archive, size_t at, uint32_t value, int length) {
  for (int i = 0; i < length; ++i) {
    archive[at + static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

// Recomputes the check byte from the fields as they stand now.
inline void FixCheckByte(std::string& archive) {
  archive[5] = static_cast<char>(
      HeaderCheck(HeaderField(archive, 6, 4), HeaderField(archive, 10, 4),
                  static_cast<uint16_t>(HeaderField(archive, 14, 2)),
                  static_cast<uint16_t>(HeaderField(archive, 16, 2)),
                  static_cast<int32_t>(HeaderField(archive, 18, 4)),
                  static_cast<int32_t>(HeaderField(archive, 22, 4)), HeaderField(archive, 26, 4),
                  static_cast<uint8_t>(archive[30]), archive.substr(31, 12)));
}

// The archive's Name field replaced (padded with blanks to 12), check byte kept right.
inline std::string WithStoredName(std::string archive, const std::string& name) {
  std::string field = name;
  field.resize(12, ' ');
  archive.replace(31, 12, field);
  FixCheckByte(archive);
  return archive;
}

inline std::vector<std::string> TranscriptLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : TranscriptLines(text)) {
    if (l == line) return true;
  }
  return false;
}

// True when `expected` appear as consecutive whole lines of `text`.
inline bool HasLineBlock(const std::string& text, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = TranscriptLines(text);
  for (size_t start = 0; start + expected.size() <= lines.size(); ++start) {
    bool all = true;
    for (size_t i = 0; i < expected.size() && all; ++i) all = lines[start + i] == expected[i];
    if (all) return true;
  }
  return false;
}

// Runs kavsol in `directory` with no keys (every question answers Quit).
inline RunResult RunIn(const std::string& directory, const std::vector<std::string>& args,
                       const std::string& keys = "", std::vector<std::string> env = {}) {
  RunOptions options;
  options.cwd = directory;
  options.input = keys;
  options.env = std::move(env);
  return Run(args, options);
}

}  // namespace kavsol::test
