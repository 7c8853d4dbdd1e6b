// The LZBAH encoder: LZ77 over a 64050-byte window with block-adaptive Huffman codes.
#pragma once

#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

// Strength settings chosen by the method letter.
struct LzbahStrength {
  uint16_t CurSearchDepth = 200;
  uint16_t AheadSearchDepth = 400;
  uint16_t LongRunLength = 15;
  bool AdaptiveSkip = false;
};
extern LzbahStrength Strength;

void CompressLzbah(const FileInfo& source, const FileInfo& archive, bool removeSource,
                   uint16_t methodCode, bool analyse);

}  // namespace kavsol
