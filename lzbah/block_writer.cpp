// The block header and the replay of the TokenBuffer.
#include "lzbah/block_writer.h"

#include <algorithm>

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

// The bits of every entry of the token words' table (see TokenBuffer) that the block's
// counts say its words may name; an entry no word of the block names is left as it was.
// Writing only those keeps the pages a small file touches few.
void BuildWordCodes(const EncoderState& state, WordCode* codes) {
  const CodingRun& run = *state.run;
  const BlockCounts& counts = state.counts;
  const auto flat = [](const HuffmanCode& code, uint16_t s) {
    return s < code.Codes.size() ? Flatten(code.Codes[s]) : FlatCode{};
  };
  // A code followed by each value of its `extra` bits, from entry `first` on.
  const auto withExtra = [codes](const FlatCode& code, unsigned extra, uint32_t first) {
    for (uint32_t e = 0; e < (1u << extra); ++e) {
      codes[first + e] = {(code.bits << extra) | e, static_cast<uint8_t>(code.length + extra), 0};
    }
  };
  for (uint16_t s = 0; s < kMainSymbols; ++s) {
    if (counts.mainFreq[s] == 0) continue;
    const FlatCode code = flat(run.MainCode, s);
    const int slot = s - kSymMatchSlot;
    if (slot >= 0 && slot < kInlineSlots) {
      withExtra(code, DistanceSlots[static_cast<size_t>(slot)].Extra, InlineSlotEntry(slot));
    } else {
      const bool far = slot >= 0 && slot < kDistanceSlots;
      codes[s] = {code.bits, static_cast<uint8_t>(code.length),
                  far ? DistanceSlots[static_cast<size_t>(slot)].Extra : uint8_t{0}};
    }
  }
  const FlatCode escape = flat(run.MainCode, kSymEscape);
  codes[kWordModeSwitch] = {(escape.bits << 2) | kEscapeModeSwitch,
                            static_cast<uint8_t>(escape.length + 2), 16};
  for (int t = 0; t < kLengthSlots; ++t) {
    if (counts.lengthFreq[static_cast<size_t>(t)] == 0) continue;
    const SlotRow& row = LengthSlots[static_cast<size_t>(t)];
    withExtra(flat(run.LengthCode, static_cast<uint16_t>(t)), row.Extra, kWordLengths + row.Base);
  }
  for (uint16_t b = 0; b < kRunByteSymbols; ++b) {
    if (counts.runByteFreq[b] == 0) continue;
    const FlatCode code = flat(run.RunByteCode, b);
    codes[kWordRunBytes + b] = {code.bits, static_cast<uint8_t>(code.length), 0};
  }
}

// The block's tokens with its codes: each word one put of its entry's bits and its raw bits.
// Apart from WriteBlock and never inlined into it, so that the building of the codes and the
// replay do not add up to a deeper stack than either takes alone (each new page a fault).
__attribute__((noinline)) void ReplayTokens(EncoderState& state, uint8_t nextLimit) {
  CodingRun& run = *state.run;
  TokenBuffer& tokens = state.tokens;
  WordCode* const codes = tokens.codes.get();
  BuildWordCodes(state, codes);
  WordBitWriter writer;
  writer.Open(run.out);

  // A code of up to 48 bits with up to 16 more may not fit one put: in pieces then.
  const auto putLong = [&](const WordCode& code, uint32_t raw) {
    if (code.length > 32) {
      writer.Put(code.bits >> 32, code.length - 32u);
      writer.Put(code.bits & 0xFFFF'FFFFu, 32);
    } else {
      writer.Put(code.bits, code.length);
    }
    if (code.raw != 0) writer.Put(raw, code.raw);
  };
  const uint16_t* word = tokens.words.get();
  const uint16_t* const end = word + tokens.count;
  while (word < end) {
    // Every word is at most one put: as many words as there are puts in room go without a
    // test of the room. The word after the last is read but not used (see Allocate).
    const uint32_t room = writer.PutsInRoom();
    const size_t left = static_cast<size_t>(end - word);
    const uint16_t* const stop = word + std::min<size_t>(std::max(room, 1u), left);
    while (word < stop) {
      // Whether a raw word follows is told by the word itself, not by its entry: the next
      // word's place does not wait for the load of this one's entry.
      const uint32_t w = *word;
      const WordCode& code = codes[w];
      const uint32_t raw = word[1] & ((1u << code.raw) - 1u);
      word += TakesRawWord(w) ? 2 : 1;
      const unsigned n = code.length + code.raw;
      if (n > 56 || room == 0) [[unlikely]] {
        putLong(code, raw);
        break;  // the checked puts may have taken room
      }
      writer.PutInRoom((code.bits << code.raw) | raw, n);
    }
  }
  writer.Close();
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
