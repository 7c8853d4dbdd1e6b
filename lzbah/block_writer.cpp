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

// The bits of a word of the block at full width: what its table entry stands for.
struct WordBits {
  uint64_t bits = 0;
  unsigned length = 0;  // up to 48 of the code and 10 of its own extra bits
  unsigned raw = 0;     // bits taken from the next word
};

[[gnu::always_inline]] inline FlatCode FlatOf(const HuffmanCode& code, uint32_t s) {
  return s < code.Codes.size() ? Flatten(code.Codes[s]) : FlatCode{};
}

// A code followed by `extra` bits of value e.
WordBits WithExtra(const FlatCode& code, unsigned extra, uint32_t e) {
  return {(code.bits << extra) | e, code.length + extra, 0};
}

WordBits ModeSwitchBits(const CodingRun& run) {
  WordBits bits = WithExtra(FlatOf(run.MainCode, kSymEscape), 2, kEscapeModeSwitch);
  bits.raw = 16;
  return bits;
}

// The bits word w stands for with the block's codes, the table's entry for it made anew.
[[gnu::always_inline]] inline WordBits BitsOfWord(const CodingRun& run, uint32_t w) {
  if (w < kMainSymbols) {
    const int slot = static_cast<int>(w) - kSymMatchSlot;
    const FlatCode code = FlatOf(run.MainCode, w);
    const bool far = slot >= kInlineSlots && slot < kDistanceSlots;
    return {code.bits, code.length, far ? DistanceSlots[static_cast<size_t>(slot)].Extra : 0u};
  }
  if (w == kWordModeSwitch) return ModeSwitchBits(run);
  if (w < kWordLengths) {
    // Slots 2k and 2k + 1 (k extra bits each) start at entry 2 * (2^k - 1) of the region.
    const uint32_t o = w - kWordInlineSlots;
    const unsigned k = BitLength(o / 2 + 1) - 1;
    const uint32_t r = o - 2 * ((1u << k) - 1);
    const uint32_t odd = r >> k;
    return WithExtra(FlatOf(run.MainCode, kSymMatchSlot + 2 * k + odd), k, r - (odd << k));
  }
  if (w < kWordRunBytes) {
    const uint32_t v = w - kWordLengths;
    const int t = LengthSlotOf(v);
    const SlotRow& row = LengthSlots[static_cast<size_t>(t)];
    return WithExtra(FlatOf(run.LengthCode, static_cast<uint32_t>(t)), row.Extra, v - row.Base);
  }
  const FlatCode code = FlatOf(run.RunByteCode, w - kWordRunBytes);
  return {code.bits, code.length, 0};
}

// The checked puts of a word's bits at any length, in pieces of at most 32.
void PutWordBits(WordBitWriter& writer, const WordBits& code, uint32_t raw) {
  if (code.length > 32) {
    writer.Put(code.bits >> 32, code.length - 32u);
    writer.Put(code.bits & 0xFFFF'FFFFu, 32);
  } else {
    writer.Put(code.bits, code.length);
  }
  if (code.raw != 0) writer.Put(raw, code.raw);
}

WordCode EntryOf(const WordBits& code) {
  if (code.length > 32) return {0, kLongWordCode, static_cast<uint8_t>(code.raw)};
  return {static_cast<uint32_t>(code.bits), static_cast<uint8_t>(code.length),
          static_cast<uint8_t>(code.raw)};
}

// The bits of every entry of the token words' table (see TokenBuffer) that the block's
// counts say its words may name; an entry no word of the block names is left as it was.
// Writing only those keeps the pages a block touches few.
void BuildWordCodes(const EncoderState& state, WordCode* codes) {
  const CodingRun& run = *state.run;
  const BlockCounts& counts = state.counts;
  // A code followed by each value of its `extra` bits, from entry `first` on.
  const auto withExtra = [codes](const FlatCode& code, unsigned extra, uint32_t first) {
    for (uint32_t e = 0; e < (1u << extra); ++e) {
      codes[first + e] = EntryOf(WithExtra(code, extra, e));
    }
  };
  for (uint16_t s = 0; s < kMainSymbols; ++s) {
    if (counts.mainFreq[s] == 0) continue;
    const int slot = s - kSymMatchSlot;
    if (slot >= 0 && slot < kInlineSlots) {
      withExtra(FlatOf(run.MainCode, s), DistanceSlots[static_cast<size_t>(slot)].Extra,
                InlineSlotEntry(slot));
    } else {
      codes[s] = EntryOf(BitsOfWord(run, s));
    }
  }
  codes[kWordModeSwitch] = EntryOf(ModeSwitchBits(run));
  for (int t = 0; t < kLengthSlots; ++t) {
    if (counts.lengthFreq[static_cast<size_t>(t)] == 0) continue;
    const SlotRow& row = LengthSlots[static_cast<size_t>(t)];
    withExtra(FlatOf(run.LengthCode, static_cast<uint32_t>(t)), row.Extra, kWordLengths + row.Base);
  }
  for (uint16_t b = 0; b < kRunByteSymbols; ++b) {
    if (counts.runByteFreq[b] == 0) continue;
    const FlatCode code = FlatOf(run.RunByteCode, b);
    codes[kWordRunBytes + b] = EntryOf({code.bits, code.length, 0});
  }
}

// The checked puts of the word at `word` whose bits `bitsOf` gave, whatever their length;
// returns the next word.
inline const uint16_t* PutChecked(const CodingRun& run, WordBitWriter& writer,
                                  const uint16_t* word, WordBits code) {
  const uint32_t w = *word;
  if (code.length == kLongWordCode) code = BitsOfWord(run, w);
  PutWordBits(writer, code, word[1] & ((1u << code.raw) - 1u));
  return word + (TakesRawWord(w) ? 2 : 1);
}

// The block's words, each one put of the bits `bitsOf` gives for it and its raw bits. Each
// form a function of its own, with the writer its own local, kept in registers.
template <typename BitsOf>
__attribute__((noinline)) void ReplayWords(CodingRun& run, const TokenBuffer& tokens,
                                           BitsOf bitsOf) {
  WordBitWriter writer;
  writer.Open(run.out);
  const uint16_t* word = tokens.words.get();
  const uint16_t* const end = word + tokens.count;
  while (word < end) {
    // Every word is at most one put: as many words as there are puts in room go without a
    // test of the room. The word after the last is read but not used (see Allocate).
    const uint32_t room = writer.PutsInRoom();
    if (room == 0) {  // the buffer's last bytes
      word = PutChecked(run, writer, word, bitsOf(*word));
      continue;
    }
    const uint16_t* const stop = word + std::min<size_t>(room, static_cast<size_t>(end - word));
    while (word < stop) {
      const uint32_t w = *word;
      const WordBits code = bitsOf(w);
      // A long entry's length makes n more than 56 too.
      const unsigned n = code.length + code.raw;
      if (n > 56) [[unlikely]] {
        word = PutChecked(run, writer, word, code);
        break;  // the checked puts may have taken room
      }
      const uint32_t raw = word[1] & ((1u << code.raw) - 1u);
      // Whether a raw word follows is told by the word itself, not by its entry: the next
      // word's place does not wait for the load of this one's entry.
      word += TakesRawWord(w) ? 2 : 1;
      writer.PutInRoom((code.bits << code.raw) | raw, n);
    }
  }
  writer.Close();
}

// The bits of each word made from the codes as it comes.
struct BitsFromCodes {
  const CodingRun& run;
  [[gnu::always_inline]] WordBits operator()(uint32_t w) const { return BitsOfWord(run, w); }
};

// The block's tokens with its codes. Apart from WriteBlock and never inlined into it, so
// that the building of the codes and the replay do not add up to a deeper stack than either
// takes alone (each new page a fault).
__attribute__((noinline)) void ReplayTokens(EncoderState& state, uint8_t nextLimit) {
  CodingRun& run = *state.run;
  TokenBuffer& tokens = state.tokens;
  if (tokens.count < kWordsForTable) {
    ReplayWords(run, tokens, BitsFromCodes{run});
  } else {
    WordCode* const codes = tokens.Codes();
    BuildWordCodes(state, codes);
    ReplayWords(run, tokens, [codes](uint32_t w) {
      const WordCode& code = codes[w];
      return WordBits{code.bits, code.length, code.raw};
    });
  }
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
