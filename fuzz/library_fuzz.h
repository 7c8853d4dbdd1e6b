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
#include "api/restoration_context.h"
#include "core/archive_header.h"
#include "core/coder_result.h"
#include "core/crc.h"
#include "core/kept_bytes.h"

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

// A whole archive with a valid header around `data`, in `into` (which holds exactly its
// bytes, as far as the address sanitizer is concerned): `method`, `packedCrc` (the register
// of the data) as the packed checksum, so that what goes wrong is the decoder's to find,
// `restoredCrc` and `restoredSize`, the name FUZZ.DAT. Returns the archive's first byte.
inline uint8_t* BuildArchive(KeptBytes& into, uint16_t method, const uint8_t* data, size_t size,
                             uint32_t packedCrc, uint32_t restoredCrc, int32_t restoredSize) {
  HeaderFields header;
  header.Method = method;
  header.ExternalCrc = packedCrc;
  header.InternalCrc = restoredCrc;
  header.PackedSize = static_cast<int32_t>(size);
  header.Size = restoredSize;
  header.Attr = 0x20;
  header.NameField = PadNameField("FUZZ.DAT");
  header.Check = HeaderCheck(header);
  uint8_t* archive = into.Provide(kHeaderSize + size);
  std::memset(archive, 0, kHeaderSize);
  archive[0] = 'K';
  archive[1] = 'A';
  archive[2] = 'V';
  const auto set = [archive](size_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      archive[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
  };
  set(3, header.Version, 2);
  archive[5] = header.Check;
  set(6, header.ExternalCrc, 4);
  set(10, header.InternalCrc, 4);
  set(14, header.Method, 2);
  set(18, static_cast<uint32_t>(header.PackedSize), 4);
  set(22, static_cast<uint32_t>(header.Size), 4);
  archive[30] = header.Attr;
  for (size_t i = 0; i < 12; ++i) archive[31 + i] = static_cast<uint8_t>(header.NameField[i]);
  if (size != 0) std::memcpy(archive + kHeaderSize, data, size);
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

// The restoration context of the process: every run restores through it, as a caller that
// restores many archives would, so that a run costs what the decoder costs and not the
// allocation of its memory. Runs are one at a time.
inline RestorationContext& SharedContext() {
  static RestorationContext context;
  return context;
}

// Restores the archive of `size` bytes at `archive` and checks what every restoration must
// hold to: one of the results, never more than the header's size, and on success exactly the
// header's size with the header's checksum.
inline CoderResult CheckRestore(const uint8_t* archive, size_t size) {
  CoderEvents events;
  HeaderFields header;
  CheckingSink sink;
  const CoderResult result =
      RestoreArchiveTo(SharedContext(), archive, size, events, header, sink);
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
inline CoderResult CheckRestore(const std::vector<uint8_t>& archive) {
  return CheckRestore(archive.data(), archive.size());
}

// The size the header claims: decoders that hold the data to it stop there, which keeps a
// run on arbitrary data short.
inline constexpr int32_t kClaimedSize = 1 << 20;

// Arbitrary data behind a valid header of one method: the packed checksum holds, so the
// archive is refused for the restored bytes or restored, never taken for damaged packing.
inline void FuzzDecoder(uint16_t method, const uint8_t* data, size_t size,
                        int32_t claimedSize = kClaimedSize) {
  // The archive's bytes are kept from run to run too (only the run's are addressable).
  static KeptBytes archive;
  const uint32_t crc = Register(data, size);
  const CoderResult result =
      CheckRestore(BuildArchive(archive, method, data, size, crc, crc, claimedSize),
                   kHeaderSize + size);
  KAVSOL_FUZZ_CHECK(result != CoderResult::kDamagedData && result != CoderResult::kDamagedHeader,
                    "intact packed data taken for damaged");
}

}  // namespace kavsol::fuzz
