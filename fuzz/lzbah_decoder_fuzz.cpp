// Fuzz target: the LZBAH decoder in modes 3 to 7, arbitrary stream bits behind a valid
// header. The first byte picks the mode (its value modulo 5) and the size the header claims
// (2 to the power 20 - its value / 5 modulo 13: 1 MB for the seeds' bytes 0 to 4, down to
// 256 bytes), which bounds what the decoder writes: most runs stay small and fast, and some
// still pass the window's wrap.
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto mode = static_cast<uint16_t>(3 + data[0] % 5);
  const int32_t claimed = int32_t{1} << (20 - (data[0] / 5) % 13);
  kavsol::fuzz::FuzzDecoder(mode, data + 1, size - 1, claimed);
  return 0;
}
