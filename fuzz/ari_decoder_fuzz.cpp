// Fuzz target: the ARI decoder: arbitrary coder bits, behind a valid header.
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavsol::fuzz::FuzzDecoder(8, data, size);
  return 0;
}
