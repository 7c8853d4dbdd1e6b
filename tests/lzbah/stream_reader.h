// A test-only reader of LZBAH stream data: it lists the blocks and tokens of an archive's
// data with the program's own code construction, without restoring anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavsol::test {

struct StreamToken {
  uint16_t symbol = 0;      // main symbol
  uint16_t escapeKind = 0;  // for symbol 296
  uint16_t newMode = 0;     // for a ModeSwitch
  uint32_t length = 0;      // matches and runs
  uint32_t distance = 0;    // MatchSlot
  uint8_t runByte = 0;
};

struct StreamBlock {
  uint8_t nearSlotLimit = 0;
  bool newCodes[3] = {};
  std::vector<StreamToken> tokens;  // up to the closing escape (EndOfBlock or EndOfStream)
};

struct StreamListing {
  bool startsWithEndOfBlock = false;  // the first symbol, in the initial code
  std::vector<StreamBlock> blocks;
  bool endOfStream = false;           // the last block ends with EndOfStream
  bool endsAtLastByte = false;        // ... in the last byte, the rest of it zero bits
  std::string problem;                // why the listing stopped early, if it did
};

// Lists the stream of archive data `data` whose header method is `method` (3..7).
StreamListing ListStream(const std::vector<uint8_t>& data, uint16_t method);

}  // namespace kavsol::test
