// Fuzz target: the store method: arbitrary bytes are the stored file, behind a valid header.
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavsol::fuzz::FuzzDecoder(1, data, size);
  return 0;
}
