// The replay of a block's words: a short block made without the table, a long one through
// it, and codes too long for a table entry, all written as the block's codes and extra bits
// written field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/bit_writer.h"
#include "core/memory_sink.h"
#include "core/word_bit_writer.h"
#include "entropy/coding_run.h"
#include "entropy/initial_codes.h"
#include "lzbah/block_writer.h"
#include "lzbah/encoder_state.h"
#include "lzbah/slot_tables.h"
#include "lzbah/token_buffer.h"

namespace kavsol {
namespace {

// One token as the token writers put it: its main symbol, the extra bits of a distance slot,
// a run byte, a length value, a mode switch's new mode.
struct Token {
  uint16_t symbol;
  uint32_t extra = 0;
  int runByte = -1;
  int value = -1;
  uint16_t mode = 0;
};

// Every kind of word: literals, matches on inline and raw distance slots with their extra
// bits (the widest of each), recent distances and starts, a repeat, runs with and without
// their byte, a mode switch, and length values of every width up to the last.
std::vector<Token> Pattern() {
  return {
      {'a'},
      {0xFF},
      {kSymMatchSlot + 0, 0, -1, 0},
      {kSymMatchSlot + 1, 0, -1, 3},
      {kSymMatchSlot + 5, 1, -1, 6},
      {kSymMatchSlot + 8, 9, -1, 8},
      {kSymMatchSlot + 11, 0, -1, 9},
      {kSymMatchSlot + 14, 64, -1, 10},
      {kSymMatchSlot + 15, 127, -1, 7},
      {kSymMatchSlot + 16, 0, -1, 40},
      {kSymMatchSlot + 29, 16383, -1, 2053},
      {kSymRecentDistance, 0, -1, 1030},
      {kSymRecentStart + 3, 0, -1, 517},
      {kSymRepeatMatch},
      {kSymRun, 0, 'q', 12},
      {kSymEscape, 0, -1, -1, 3},
      {kSymRun, 0, -1, 300},
  };
}

struct Scene {
  MemorySink sink;
  InputStream in;
  OutputStream out;
  CoderEvents events;
  CodingRun run{in, out, events};
  std::unique_ptr<EncoderState> state = std::make_unique<EncoderState>();

  Scene() {
    AttachOutput(out, sink, 4096, false);  // small, so that the replay meets many flushes
    SetUpInitialEncoder(run.MainCode, kMainSymbols);
    SetUpInitialEncoder(run.LengthCode, kLengthSymbols);
    SetUpInitialEncoder(run.RunByteCode, kRunByteSymbols);
    state->run = &run;
    state->nearSlotLimit = kInitialNearSlotLimit;
    state->counts.Clear();
    state->tokens.Allocate();
    state->tokens.Clear();
  }

  void Put(const Token& t) {
    TokenBuffer& tokens = state->tokens;
    BlockCounts& counts = state->counts;
    const int slot = t.symbol - kSymMatchSlot;
    if (t.symbol == kSymEscape) {
      tokens.Put(kWordModeSwitch, t.mode, kSymbolBits + 2 + 16);
    } else if (slot >= 0 && slot < kInlineSlots) {
      const SlotRow& row = DistanceSlots[static_cast<size_t>(slot)];
      tokens.Put(static_cast<uint16_t>(InlineSlotEntry(slot) + t.extra), kSymbolBits + row.Extra);
    } else if (slot >= kInlineSlots && slot < kDistanceSlots) {
      const SlotRow& row = DistanceSlots[static_cast<size_t>(slot)];
      tokens.Put(t.symbol, static_cast<uint16_t>(t.extra), kSymbolBits + row.Extra);
    } else {
      tokens.Put(t.symbol, kSymbolBits);
    }
    ++counts.mainFreq[t.symbol];
    if (t.runByte >= 0) {
      tokens.Put(static_cast<uint16_t>(kWordRunBytes + t.runByte), 8);
      ++counts.runByteFreq[static_cast<size_t>(t.runByte)];
    }
    if (t.value >= 0) {
      tokens.Put(static_cast<uint16_t>(kWordLengths + t.value), kValueBits);
      ++counts.lengthFreq[static_cast<size_t>(LengthSlotOf(static_cast<uint32_t>(t.value)))];
    }
  }

  std::vector<uint8_t> Finish() {
    FlushBits(out);
    Flush(out);
    return sink.Bytes();
  }
};

// Main symbol counts in a Fibonacci chain, which makes a code as deep as the chain is long:
// the rarest are slot 15's (with its 7 extra bits) and slot 29's, far longer than 32 bits;
// unused literals carry the chain on, and the other symbols are common.
void DeepCounts(BlockCounts& counts) {
  std::vector<uint16_t> chain = {kSymMatchSlot + 15, kSymMatchSlot + 29, kSymEscape, kSymRun,
                                 kSymRepeatMatch,    kSymRecentStart + 3, kSymRecentDistance,
                                 kSymMatchSlot + 16, kSymMatchSlot + 5,  kSymMatchSlot + 0};
  for (uint16_t literal = 1; literal <= 26; ++literal) chain.push_back(literal);
  for (auto& f : counts.mainFreq) f = 1000000;
  int32_t a = 1, b = 1;
  for (uint16_t s : chain) {
    counts.mainFreq[s] = a;
    const int32_t next = a + b;
    a = b;
    b = next;
  }
}

void WriteCode(OutputStream& out, const HuffmanCode& code, uint32_t symbol) {
  const FlatCode flat = Flatten(code.Codes[symbol]);
  for (unsigned left = flat.length; left > 0;) {
    const unsigned n = left > 16 ? 16 : left;
    left -= n;
    WriteBits(out, static_cast<uint32_t>((flat.bits >> left) & ((1u << n) - 1u)), n);
  }
}

void WriteRaw(OutputStream& out, uint32_t value, unsigned n) {
  if (n != 0) WriteBits(out, value, n);
}

// The block's fields written one by one with the codes WriteBlock made for it.
void WriteFields(OutputStream& out, const CodingRun& run, const std::vector<Token>& tokens) {
  for (const Token& t : tokens) {
    const int slot = t.symbol - kSymMatchSlot;
    WriteCode(out, run.MainCode, t.symbol);
    if (t.symbol == kSymEscape) {
      WriteRaw(out, kEscapeModeSwitch, 2);
      WriteRaw(out, t.mode, 16);
    } else if (slot >= 0 && slot < kDistanceSlots) {
      WriteRaw(out, t.extra, DistanceSlots[static_cast<size_t>(slot)].Extra);
    }
    if (t.runByte >= 0) WriteCode(out, run.RunByteCode, static_cast<uint32_t>(t.runByte));
    if (t.value >= 0) {
      const auto v = static_cast<uint32_t>(t.value);
      const int l = LengthSlotOf(v);
      const SlotRow& row = LengthSlots[static_cast<size_t>(l)];
      WriteCode(out, run.LengthCode, static_cast<uint32_t>(l));
      WriteRaw(out, v - row.Base, row.Extra);
    }
  }
}

TEST(BlockReplay, WritesEveryWordAsItsFieldsWithTheBlocksCodes) {
  const struct {
    const char* name;
    int repeats;  // of the pattern
    bool deep;    // codes longer than a table entry holds
  } cases[] = {
      {"short block, no table", 3, false},
      {"long block, through the table", 400, false},
      {"short block, long codes", 3, true},
      {"long block, long codes in the table", 400, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Token> tokens;
    for (int r = 0; r < c.repeats; ++r) {
      for (const Token& t : Pattern()) tokens.push_back(t);
    }
    Scene replayed;
    for (const Token& t : tokens) replayed.Put(t);
    if (c.deep) DeepCounts(replayed.state->counts);
    EXPECT_EQ(replayed.state->tokens.count >= kWordsForTable, c.repeats > 3);

    // The same counts with no words give the same header and codes; the fields follow.
    Scene expected;
    expected.state->counts = replayed.state->counts;
    WriteBlock(*expected.state);
    WriteFields(expected.out, expected.run, tokens);

    WriteBlock(*replayed.state);
    ASSERT_FALSE(replayed.run.CodeTooLong);
    if (c.deep) {
      // Both the inline slot with its extra bits and the raw slot take the long way.
      EXPECT_GT(Flatten(replayed.run.MainCode.Codes[kSymMatchSlot + 15]).length + 7u, 32u);
      EXPECT_GT(Flatten(replayed.run.MainCode.Codes[kSymMatchSlot + 29]).length, 32u);
    }
    EXPECT_EQ(replayed.Finish(), expected.Finish());
  }
}

}  // namespace
}  // namespace kavsol
