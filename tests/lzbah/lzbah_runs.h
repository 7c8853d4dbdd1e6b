// Running the real program on LZBAH archives in a temporary directory, and the archive
// bytes the tests look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "archive/crc.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::test {

using Bytes = std::vector<uint8_t>;

inline constexpr char kExternalCrcMessage[] =
    "Message: Incorrect external CRC (archive is damaged).";
inline constexpr char kInternalErrorMessage[] =
    "Message: KAVSOL internal error ! Please inform the author.";

// The method letters of the LZBAH family.
inline const std::vector<std::string>& LzbahLetters() {
  static const std::vector<std::string> letters = {"f", "n", "b", "m", "m1", "m2", "m3", "m4"};
  return letters;
}

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline Bytes DataOf(const Bytes& archive) {
  return archive.size() < 43 ? Bytes{} : Bytes(archive.begin() + 43, archive.end());
}

// Standard CRC-32 of the bytes.
inline uint32_t Crc32(const Bytes& bytes) { return ~CrcUpdate(0xFFFFFFFFu, bytes.data(), bytes.size()); }

inline uint32_t Field(const Bytes& archive, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(archive[offset + i]) << (8 * i);
  return value;
}

inline void PutField(Bytes& archive, size_t offset, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) archive[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Makes the header valid for its current fields and data size.
inline void SealHeader(Bytes& archive) {
  PutField(archive, 18, static_cast<uint32_t>(archive.size() - 43), 4);
  const std::string name(archive.begin() + 31, archive.begin() + 43);
  archive[5] = HeaderCheck(Field(archive, 6, 4), Field(archive, 10, 4),
                           static_cast<uint16_t>(Field(archive, 14, 2)),
                           static_cast<uint16_t>(Field(archive, 16, 2)),
                           static_cast<int32_t>(Field(archive, 18, 4)),
                           static_cast<int32_t>(Field(archive, 22, 4)), Field(archive, 26, 4),
                           archive[30], name);
}

// A complete archive for `data` of method `method` restoring to `name` (at most 12 bytes)
// with `restoredCrc` the register of the restored bytes.
inline Bytes MakeArchive(uint16_t method, const Bytes& data, uint32_t restoredCrc,
                         int32_t restoredSize, const std::string& name) {
  Bytes archive = {'K', 'A', 'V', 0x6A, 0x29, 0};
  archive.resize(43, 0);
  PutField(archive, 6, CrcUpdate(0xFFFFFFFFu, data.data(), data.size()), 4);
  PutField(archive, 10, restoredCrc, 4);
  PutField(archive, 14, method, 2);
  PutField(archive, 22, static_cast<uint32_t>(restoredSize), 4);
  PutField(archive, 26, 0x58210000u, 4);  // 2024-01-01 00:00:00
  archive[30] = 0x20;
  std::string padded = name;
  padded.resize(12, ' ');
  for (size_t i = 0; i < 12; ++i) archive[31 + i] = static_cast<uint8_t>(padded[i]);
  archive.insert(archive.end(), data.begin(), data.end());
  SealHeader(archive);
  return archive;
}

inline Bytes ReadBytes(const std::string& path) { return ToBytes(ReadFileBytes(path)); }
inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  WriteFileBytes(path, ToString(bytes));
}

// True when the transcript's line for the file ends in `text` ("Ok" or "Bad": the
// transcript drops the blanks that end a line).
inline bool ShowsResult(const RunResult& run, const std::string& text) {
  return run.out.find(": " + text + "\n") != std::string::npos;
}

inline bool ProgramRuns() {
  TempDir dir;
  RunOptions options;
  options.cwd = dir.path();
  return Run({"h"}, options).exitCode == 0;
}

#define KAVSOL_REQUIRE_PROGRAM()                                                   \
  do {                                                                             \
    if (!::kavsol::test::ProgramRuns()) GTEST_SKIP() << "the kavsol binary does not run here"; \
  } while (0)

// Runs kavsol in `dir` with `args`; questions are answered with Yes.
inline RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.path();
  options.input = "yyyy";
  return Run(args, options);
}

// Compresses `name` in `dir` with method `letter` into "<name>.sol"; returns the archive.
inline Bytes Compress(const TempDir& dir, const std::string& name, const std::string& letter) {
  const RunResult run = RunIn(dir, {"a", "-m" + letter, name, name + ".sol"});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_FALSE(run.timedOut);
  return ReadBytes(dir.Path(name + ".sol"));
}

// Restores `archive` (a file name in `dir`) into the subdirectory "out".
inline RunResult Extract(const TempDir& dir, const std::string& archive) {
  std::filesystem::create_directories(dir.Path("out"));
  return RunIn(dir, {"x", archive, "out"});
}

}  // namespace kavsol::test
