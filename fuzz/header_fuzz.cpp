// Fuzz target: the archive header, its validation and the dispatch of whole archives to the
// decoders. The first byte says what to mend before the run, so that the fuzzer reaches past
// the checks as well: bit 0 sets PackedSize to the data's size, bit 1 the check byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/library_fuzz.h"

namespace {

uint32_t Field(const std::vector<uint8_t>& archive, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<uint32_t>(archive[offset + static_cast<size_t>(i)]) << (8 * i);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mend = data[0];
  std::vector<uint8_t> archive(data + 1, data + size);
  if (archive.size() >= kavsol::kHeaderSize) {
    if ((mend & 1) != 0) {
      const auto packed = static_cast<uint32_t>(archive.size() - kavsol::kHeaderSize);
      kavsol::fuzz::SetField(archive, 18, packed, 4);
    }
    if ((mend & 2) != 0) {
      archive[5] = kavsol::HeaderCheck(
          Field(archive, 6, 4), Field(archive, 10, 4), static_cast<uint16_t>(Field(archive, 14, 2)),
          static_cast<uint16_t>(Field(archive, 16, 2)), static_cast<int32_t>(Field(archive, 18, 4)),
          static_cast<int32_t>(Field(archive, 22, 4)), Field(archive, 26, 4), archive[30],
          std::string(archive.begin() + 31, archive.begin() + 43));
    }
  }
  kavsol::HeaderFields header;
  const kavsol::CoderResult read =
      kavsol::ReadArchiveHeader(archive.data(), archive.size(), header);
  const kavsol::CoderResult restored = kavsol::fuzz::CheckRestore(archive);
  KAVSOL_FUZZ_CHECK(read == kavsol::CoderResult::kOk || restored == read,
                    "an invalid header restored");
  return 0;
}
