// Fuzz target: the LZBAH decoder in modes 3 to 7 (the first byte picks the mode), arbitrary
// stream bits behind a valid header.
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kavsol::fuzz::FuzzDecoder(static_cast<uint16_t>(3 + data[0] % 5), data + 1, size - 1);
  return 0;
}
