// The block header and the replay of the TokenBuffer.
#include "lzbah/block_writer.h"

#include "entropy/huffman_code.h"
#include "entropy/table_description.h"
#include "core/bit_writer.h"
#include "core/word_bit_writer.h"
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

void DescribeCode(CodingRun& run, HuffmanCode& code, const int32_t* frequencies) {
  WriteBit1(run.out);
  LengthsFromFrequencies(code, frequencies);
  WriteTableDescription(run.out, code, frequencies);
  if (!PrepareEncoder(code)) run.ReportCodeTooLong();
}

// The code of every symbol, flat. A symbol without a code in this block has what its entry
// held before, and never occurs in the block.
void Flatten(const HuffmanCode& code, FlatCode* flat) {
  for (uint16_t s = 0; s < code.SymbolCount; ++s) {
    flat[s] = s < code.Codes.size() ? Flatten(code.Codes[s]) : FlatCode{};
  }
}

}  // namespace

void WriteBlock(EncoderState& state) {
  CodingRun& run = *state.run;
  BlockCounts& counts = state.counts;
  WriteBits(run.out, state.nearSlotLimit, 5);

  WriteBit1(run.out);
  LengthsFromFrequencies(run.MainCode, counts.mainFreq.data());
  const uint8_t nextLimit = NextNearSlotLimit(counts.mainFreq);
  WriteTableDescription(run.out, run.MainCode, counts.mainFreq.data());
  if (!PrepareEncoder(run.MainCode)) run.ReportCodeTooLong();
  DescribeCode(run, run.LengthCode, counts.lengthFreq.data());
  DescribeCode(run, run.RunByteCode, counts.runByteFreq.data());

  // The replay writes the same bits EncodeSymbol and WriteBits would, each code taken whole
  // from a flat copy of the block's codes, and the bit position kept in locals.
  std::array<FlatCode, kMainSymbols> mainCodes;
  std::array<FlatCode, kLengthSymbols> lengthCodes;
  std::array<FlatCode, kRunByteSymbols> runByteCodes;
  Flatten(run.MainCode, mainCodes.data());
  Flatten(run.LengthCode, lengthCodes.data());
  Flatten(run.RunByteCode, runByteCodes.data());
  WordBitWriter writer;
  writer.Open(run.out);

  TokenBuffer& tokens = state.tokens;
  uint16_t mode = state.blockStartMode;
  tokens.StartReplay();
  for (;;) {
    const uint16_t symbol = static_cast<uint16_t>(tokens.Get(kSymbolBits));
    if (symbol == kSymEscape) {
      const uint32_t kind = tokens.Get(2);
      if (kind == kEscapeEndOfBlock) break;
      const uint16_t newMode = static_cast<uint16_t>(tokens.Get(16));
      writer.Put(mainCodes[kSymEscape]);
      writer.Put(kEscapeModeSwitch, 2);
      writer.Put(newMode, 16);
      mode = newMode;
      continue;
    }
    writer.Put(mainCodes[symbol]);
    if (symbol < kSymMatchSlot || symbol == kSymRepeatMatch) continue;
    if (symbol < kSymRecentStart) {
      const SlotRow& row = DistanceSlots[static_cast<size_t>(symbol - kSymMatchSlot)];
      if (row.Extra != 0) writer.Put(tokens.Get(row.Extra), row.Extra);
    } else if (symbol == kSymRun && mode == kModePlain) {
      writer.Put(runByteCodes[tokens.Get(8)]);
    }
    const uint32_t v = tokens.Get(kValueBits);
    const int t = LengthSlotOf(v);
    const SlotRow& row = LengthSlots[static_cast<size_t>(t)];
    writer.Put(lengthCodes[static_cast<size_t>(t)]);
    if (row.Extra != 0) writer.Put(v - row.Base, row.Extra);
  }
  writer.Close();
  state.blockStartMode = mode;
  state.nearSlotLimit = nextLimit;
}

}  // namespace kavsol
