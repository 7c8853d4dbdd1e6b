// Test support: archives built by hand around arbitrary data, for the hardening tests and the
// fuzz targets (header only: the fuzz targets link no test library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive_header.h"
#include "archive/crc.h"
#include "shell/program.h"

namespace kavsol::test {

// Archive fields, little-endian.
inline uint32_t GetField(const std::string& archive, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(archive[offset + static_cast<size_t>(i)]))
             << (8 * i);
  }
  return value;
}

inline void SetField(std::string& archive, size_t offset, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    archive[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// Makes the header valid for its fields and data: PackedSize, then the check byte.
inline void Reseal(std::string& archive) {
  SetField(archive, 18, static_cast<uint32_t>(archive.size() - kHeaderSize), 4);
  archive[5] = static_cast<char>(
      HeaderCheck(GetField(archive, 6, 4), GetField(archive, 10, 4),
                  static_cast<uint16_t>(GetField(archive, 14, 2)),
                  static_cast<uint16_t>(GetField(archive, 16, 2)),
                  static_cast<int32_t>(GetField(archive, 18, 4)),
                  static_cast<int32_t>(GetField(archive, 22, 4)), GetField(archive, 26, 4),
                  static_cast<uint8_t>(archive[30]), archive.substr(31, 12)));
}

// The checksum register (no final inversion) of `bytes`, as archives store it.
inline uint32_t Register(const std::string& bytes) {
  return CrcUpdate(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A whole archive with a valid header: `method`, the stored name field `nameField` (cut or
// padded with blanks to 12), the register of `data` as ExternalCrc (so that damaged data
// shows as the coder's fault, the hardest case), `restoredCrc` and `restoredSize`.
inline std::string BuildArchive(uint16_t method, const std::string& data, uint32_t restoredCrc,
                                int32_t restoredSize, const std::string& nameField) {
  std::string archive(kHeaderSize, '\0');
  archive[0] = 'K';
  archive[1] = 'A';
  archive[2] = 'V';
  SetField(archive, 3, ProgramVersion, 2);
  SetField(archive, 6, Register(data), 4);
  SetField(archive, 10, restoredCrc, 4);
  SetField(archive, 14, method, 2);
  SetField(archive, 22, static_cast<uint32_t>(restoredSize), 4);
  SetField(archive, 26, 0x58210000u, 4);  // 2024-01-01 00:00:00
  archive[30] = 0x20;
  std::string field = nameField.substr(0, 12);
  field.resize(12, ' ');
  archive.replace(31, 12, field);
  archive += data;
  Reseal(archive);
  return archive;
}

}  // namespace kavsol::test
