// The body shared by the decoder fuzz targets: arbitrary data behind a valid header of one
// method, extracted with x (and tested with t); every run must end as a run on a damaged
// archive ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace kavsol::fuzz {

// The size the header claims: decoders that hold the data to it stop there, which keeps a
// run on arbitrary data short.
inline constexpr int32_t kClaimedSize = 1 << 20;

inline void FuzzDecoder(uint16_t method, const uint8_t* data, size_t size) {
  const std::string packed(reinterpret_cast<const char*>(data), size);
  const std::string archive = BuildArchive(method, packed, Register(packed), kClaimedSize);
  CheckArchiveRun(archive, "t");
  CheckArchiveRun(archive, "x");
}

}  // namespace kavsol::fuzz
