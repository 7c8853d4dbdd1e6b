// Fuzz target: the archive header, its validation and the dispatch (i, t and x) of whole
// archives. The first byte says what to mend before the run, so that the fuzzer reaches past
// the checks as well: bit 0 sets PackedSize to the data's size, bit 1 the check byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive_header.h"
#include "fuzz/fuzz_support.h"

namespace {

uint32_t Field(const std::string& archive, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(archive[offset + static_cast<size_t>(i)]))
             << (8 * i);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mend = data[0];
  std::string archive(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (archive.size() >= kavsol::kHeaderSize) {
    if ((mend & 1) != 0) {
      const auto packed = static_cast<uint32_t>(archive.size() - kavsol::kHeaderSize);
      for (int i = 0; i < 4; ++i)
        archive[18 + static_cast<size_t>(i)] = static_cast<char>(packed >> (8 * i));
    }
    if ((mend & 2) != 0) {
      archive[5] = static_cast<char>(kavsol::HeaderCheck(
          Field(archive, 6, 4), Field(archive, 10, 4), static_cast<uint16_t>(Field(archive, 14, 2)),
          static_cast<uint16_t>(Field(archive, 16, 2)), static_cast<int32_t>(Field(archive, 18, 4)),
          static_cast<int32_t>(Field(archive, 22, 4)), Field(archive, 26, 4),
          static_cast<uint8_t>(archive[30]), archive.substr(31, 12)));
    }
  }
  for (const char* command : {"i", "t", "x"}) kavsol::fuzz::CheckArchiveRun(archive, command);
  return 0;
}
