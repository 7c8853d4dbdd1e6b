// The block header and the replay of the TokenBuffer.
#include "lzbah/block_writer.h"

#include "entropy/huffman_code.h"
#include "entropy/table_description.h"
#include "fileio/bit_writer.h"
#include "lzbah/slot_tables.h"

namespace kavsol {

uint8_t NextNearSlotLimit(const std::array<int32_t, kMainSymbols>& mainFreq) {
  double total = 0.0;
  for (int s = 0; s < kDistanceSlots; ++s) total += mainFreq[static_cast<size_t>(kSymMatchSlot + s)];
  double sum = 0.0;
  int limit = 10;
  for (int symbol = kSymMatchSlot + kDistanceSlots - 1; symbol >= kSymMatchSlot; --symbol) {
    sum += mainFreq[static_cast<size_t>(symbol)];
    if (sum / total > 0.98) {
      limit = kSymMatchSlot + kDistanceSlots - 1 - symbol;
      break;
    }
  }
  return static_cast<uint8_t>(limit < 10 ? 10 : limit);
}

namespace {

void DescribeCode(HuffmanCode& code, const int32_t* frequencies) {
  WriteBit1();
  LengthsFromFrequencies(code, frequencies);
  WriteTableDescription(code, frequencies);
  PrepareEncoder(code);
}

void WriteLengthValue(uint32_t v) {
  const int t = LengthSlotOf(v);
  EncodeSymbol(LengthCode, static_cast<uint16_t>(t));
  const SlotRow& row = LengthSlots[static_cast<size_t>(t)];
  if (row.Extra != 0) WriteBits(v - row.Base, row.Extra);
}

}  // namespace

void WriteBlock(EncoderState& state) {
  BlockCounts& counts = state.counts;
  WriteBits(state.nearSlotLimit, 5);

  WriteBit1();
  LengthsFromFrequencies(MainCode, counts.mainFreq.data());
  const uint8_t nextLimit = NextNearSlotLimit(counts.mainFreq);
  WriteTableDescription(MainCode, counts.mainFreq.data());
  PrepareEncoder(MainCode);
  DescribeCode(LengthCode, counts.lengthFreq.data());
  DescribeCode(RunByteCode, counts.runByteFreq.data());

  TokenBuffer& tokens = state.tokens;
  uint16_t mode = state.blockStartMode;
  tokens.StartReplay();
  for (;;) {
    const uint16_t symbol = static_cast<uint16_t>(tokens.Get(kSymbolBits));
    if (symbol == kSymEscape) {
      const uint32_t kind = tokens.Get(2);
      if (kind == kEscapeEndOfBlock) break;
      const uint16_t newMode = static_cast<uint16_t>(tokens.Get(16));
      EncodeSymbol(MainCode, kSymEscape);
      WriteBits(kEscapeModeSwitch, 2);
      WriteBits(newMode, 16);
      mode = newMode;
      continue;
    }
    EncodeSymbol(MainCode, symbol);
    if (symbol < kSymMatchSlot || symbol == kSymRepeatMatch) continue;
    if (symbol < kSymRecentStart) {
      const SlotRow& row = DistanceSlots[static_cast<size_t>(symbol - kSymMatchSlot)];
      if (row.Extra != 0) WriteBits(tokens.Get(row.Extra), row.Extra);
    } else if (symbol == kSymRun && mode == kModePlain) {
      EncodeSymbol(RunByteCode, static_cast<uint16_t>(tokens.Get(8)));
    }
    WriteLengthValue(tokens.Get(kValueBits));
  }
  state.blockStartMode = mode;
  state.nearSlotLimit = nextLimit;
}

}  // namespace kavsol
