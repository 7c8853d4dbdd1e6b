// Fuzz target: the HUFF decoder: a table description, then codes, behind a valid header.
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavsol::fuzz::FuzzDecoder(2, data, size);
  return 0;
}
