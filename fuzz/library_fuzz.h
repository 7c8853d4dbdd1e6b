// Shared support of the fuzz targets, which call the library on memory: archives built
// around arbitrary data, and the checks every restoration must pass. A failed check aborts,
// which the fuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/archive_codec.h"
#include "core/archive_header.h"
#include "core/coder_result.h"
#include "core/crc.h"

namespace kavsol::fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}
#define KAVSOL_FUZZ_CHECK(condition, detail)                    \
  do {                                                          \
    if (!(condition)) ::kavsol::fuzz::Fail(#condition, detail); \
  } while (0)

// The checksum register (no final inversion) of `bytes`, as archives store it.
inline uint32_t Register(const uint8_t* bytes, size_t size) {
  return CrcUpdate(0xFFFFFFFFu, bytes, size);
}

inline void SetField(std::vector<uint8_t>& archive, size_t offset, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    archive[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// A whole archive with a valid header around `data`: `method`, the register of the data as
// the packed checksum (so that what goes wrong is the decoder's to find), `restoredCrc` and
// `restoredSize`, the name FUZZ.DAT.
inline std::vector<uint8_t> BuildArchive(uint16_t method, const uint8_t* data, size_t size,
                                         uint32_t restoredCrc, int32_t restoredSize) {
  HeaderFields header;
  header.Method = method;
  header.ExternalCrc = Register(data, size);
  header.InternalCrc = restoredCrc;
  header.PackedSize = static_cast<int32_t>(size);
  header.Size = restoredSize;
  header.Attr = 0x20;
  header.NameField = PadNameField("FUZZ.DAT");
  header.Check = HeaderCheck(header);
  std::vector<uint8_t> archive(kHeaderSize + size, 0);
  archive[0] = 'K';
  archive[1] = 'A';
  archive[2] = 'V';
  SetField(archive, 3, header.Version, 2);
  archive[5] = header.Check;
  SetField(archive, 6, header.ExternalCrc, 4);
  SetField(archive, 10, header.InternalCrc, 4);
  SetField(archive, 14, header.Method, 2);
  SetField(archive, 18, static_cast<uint32_t>(header.PackedSize), 4);
  SetField(archive, 22, static_cast<uint32_t>(header.Size), 4);
  archive[30] = header.Attr;
  for (size_t i = 0; i < 12; ++i) archive[31 + i] = static_cast<uint8_t>(header.NameField[i]);
  if (size != 0) std::memcpy(archive.data() + kHeaderSize, data, size);
  return archive;
}

// Takes the restored bytes into their count and their checksum register only: a run keeps
// nothing, so that it costs what the decoder costs.
class CheckingSink final : public ByteSink {
 public:
  bool Write(const uint8_t* bytes, uint32_t length) override {
    crc_ = CrcUpdate(crc_, bytes, length);
    size_ += length;
    return true;
  }
  bool WriteAt(int32_t, const uint8_t*, uint32_t) override { return false; }
  int64_t Size() const override { return size_; }
  uint32_t Crc() const { return crc_; }

 private:
  uint32_t crc_ = 0xFFFFFFFFu;
  int64_t size_ = 0;
};

// Restores `archive` and checks what every restoration must hold to: one of the results,
// never more than the header's size, and on success exactly the header's size with the
// header's checksum.
inline CoderResult CheckRestore(const std::vector<uint8_t>& archive) {
  CoderEvents events;
  HeaderFields header;
  CheckingSink sink;
  const CoderResult result = RestoreArchiveTo(archive.data(), archive.size(), events, header, sink);
  KAVSOL_FUZZ_CHECK(sink.Size() <= static_cast<int64_t>(static_cast<uint32_t>(header.Size)),
                    "restored more than the header's size");
  switch (result) {
    case CoderResult::kOk:
      KAVSOL_FUZZ_CHECK(sink.Size() == static_cast<uint32_t>(header.Size),
                        "restored another size than the header's");
      KAVSOL_FUZZ_CHECK(sink.Crc() == header.InternalCrc,
                        "restored bytes that are not the header's");
      break;
    case CoderResult::kDamagedData:
    case CoderResult::kRestoredMismatch:
    case CoderResult::kDamagedHeader:
    case CoderResult::kUnsupported:
    case CoderResult::kOutputLimit:
      break;
    default:
      Fail("a result no restoration gives", std::to_string(static_cast<int>(result)));
  }
  return result;
}

// The size the header claims: decoders that hold the data to it stop there, which keeps a
// run on arbitrary data short.
inline constexpr int32_t kClaimedSize = 1 << 20;

// Arbitrary data behind a valid header of one method: the packed checksum holds, so the
// archive is refused for the restored bytes or restored, never taken for damaged packing.
inline void FuzzDecoder(uint16_t method, const uint8_t* data, size_t size,
                        int32_t claimedSize = kClaimedSize) {
  const std::vector<uint8_t> archive =
      BuildArchive(method, data, size, Register(data, size), claimedSize);
  const CoderResult result = CheckRestore(archive);
  KAVSOL_FUZZ_CHECK(result != CoderResult::kDamagedData && result != CoderResult::kDamagedHeader,
                    "intact packed data taken for damaged");
}

}  // namespace kavsol::fuzz
