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

// The block's tokens with its codes, and the end of the block. Apart from WriteBlock and never
// inlined into it: its flat codes take 9 KB of stack, and below them the building of the
// codes would reach a few pages deeper than either does alone, each page a fault.
__attribute__((noinline)) void ReplayTokens(EncoderState& state, uint8_t nextLimit) {
  CodingRun& run = *state.run;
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

  // The tokens are read in locals too: every byte the writer stores could otherwise be the
  // buffer's read state, read back after it. One refill leaves at least 56 bits, more than
  // any token holds (a match 9 + 14 + 11), so there is one per token. The fields of a token
  // go out in at most two puts: its symbol's code with the distance's extra bits or the
  // run byte's code, then the length code with its extra bits.
  TokenBuffer& tokens = state.tokens;
  const uint8_t* const packed = tokens.bytes.get();
  uint32_t readPos = 0;
  uint64_t readBuf = 0;
  unsigned readBits = 0;
  const auto take = [&](unsigned n) -> uint32_t {
    readBits -= n;
    return static_cast<uint32_t>(readBuf >> readBits) & ((1u << n) - 1u);
  };
  // The code and the bits after it as one put, or two when they would not fit one.
  const auto putJoined = [&](const FlatCode& code, uint64_t value, unsigned n) {
    if (code.length + n <= 56) {
      writer.Put((code.bits << n) | value, code.length + n);
    } else {
      writer.Put(code);
      writer.Put(value, n);
    }
  };
  uint16_t mode = state.blockStartMode;
  for (;;) {
    if (readBits < 56) {
      const unsigned bytes = (63u - readBits) / 8u;
      const uint64_t word = LoadBigEndian64(packed + readPos);
      readBuf = (readBuf << (8u * bytes)) | (word >> (64u - 8u * bytes));
      readPos += bytes;
      readBits += 8u * bytes;
    }
    const uint16_t symbol = static_cast<uint16_t>(take(kSymbolBits));
    if (symbol < kSymMatchSlot || symbol == kSymRepeatMatch) {
      writer.Put(mainCodes[symbol]);
      continue;
    }
    if (symbol == kSymEscape) {
      const uint32_t kind = take(2);
      if (kind == kEscapeEndOfBlock) break;
      const uint16_t newMode = static_cast<uint16_t>(take(16));
      putJoined(mainCodes[kSymEscape], (uint32_t{kEscapeModeSwitch} << 16) | newMode, 18);
      mode = newMode;
      continue;
    }
    if (symbol < kSymRecentStart) {
      const SlotRow& row = DistanceSlots[static_cast<size_t>(symbol - kSymMatchSlot)];
      putJoined(mainCodes[symbol], take(row.Extra), row.Extra);
    } else if (symbol == kSymRun && mode == kModePlain) {
      const FlatCode& byteCode = runByteCodes[take(8)];
      putJoined(mainCodes[symbol], byteCode.bits, byteCode.length);
    } else {
      writer.Put(mainCodes[symbol]);
    }
    const uint32_t v = take(kValueBits);
    const int t = LengthSlotOf(v);
    const SlotRow& row = LengthSlots[static_cast<size_t>(t)];
    putJoined(lengthCodes[static_cast<size_t>(t)], v - row.Base, row.Extra);
  }
  writer.Close();
  state.blockStartMode = mode;
  state.nearSlotLimit = nextLimit;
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
  ReplayTokens(state, nextLimit);
}

}  // namespace kavsol
