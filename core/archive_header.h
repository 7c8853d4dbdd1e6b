// The 43-byte header in front of every archive: its fields, its check byte, and writing and
// reading it through the streams.
#pragma once

#include <cstdint>
#include <string>

#include "core/input_stream.h"
#include "core/output_stream.h"

namespace kavsol {

inline constexpr int32_t kHeaderSize = 43;
inline constexpr uint16_t kFormatVersion = 10602;

inline constexpr uint16_t kMethodStore = 1;
inline constexpr uint16_t kMethodHuff = 2;
inline constexpr uint16_t kMethodLzbah = 3;  // 4..7: MM1..MM4
inline constexpr uint16_t kLastLzbahMethod = 7;
inline constexpr uint16_t kMethodArith = 8;

struct HeaderFields {
  char Identifier[3] = {'K', 'A', 'V'};
  uint16_t Version = kFormatVersion;
  uint8_t Check = 0;
  uint32_t ExternalCrc = 0;
  uint32_t InternalCrc = 0;
  uint16_t Method = 0;
  uint16_t Reserved = 0;
  int32_t PackedSize = 0;
  int32_t Size = 0;       // of the stored file
  uint32_t Time = 0;      // packed FAT date (high 16 bits) and time (low 16 bits)
  uint8_t Attr = 0;       // FAT attribute bits
  std::string NameField;  // the 12 stored characters with their blank padding
};

// The 12 bytes of the Name field for a short name (at most 8 + 4 characters wanted):
// cut to 12, blank-padded.
std::string PadNameField(const std::string& shortName);
uint8_t HeaderCheck(uint32_t externalCrc, uint32_t internalCrc, uint16_t method,
                    uint16_t reserved, int32_t packedSize, int32_t unpackedSize, uint32_t time,
                    uint8_t attr, const std::string& nameField);
// The check byte the fields call for.
uint8_t HeaderCheck(const HeaderFields& fields);

// Appends the header with Check 0 to the output stream.
void WriteHeaderFields(OutputStream& out, const HeaderFields& fields);
// Reads 43 bytes from the input's position into `fields` (past the end: zeros).
void ReadHeaderFields(InputStream& in, HeaderFields& fields);
// After the last flush: puts the check byte and both checksums at offset 5 and, when
// `writePackedSize`, the packed size (what the sink holds less the header) at offset 18.
// False when the sink fails.
[[nodiscard]] bool CompleteHeaderFields(OutputStream& out, HeaderFields& fields,
                                        bool writePackedSize);

}  // namespace kavsol
