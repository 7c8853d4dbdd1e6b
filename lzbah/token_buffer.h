// The TokenBuffer: the tokens of the block being parsed, one 16-bit word per code they will
// be written with, replayed with the block's own codes once the block is closed.
//
// A word names an entry of the replay's table: a main symbol, a distance slot below
// kInlineSlots together with its extra bits, a length value, a run byte, or the escape of a
// mode switch with its kind. The entries of the longer distance slots and of the mode switch
// take the next word whole as their raw bits (the extra bits, the new mode). So the replay
// turns every word into one put of a code and its bits, with no question of what the token
// was, and the words of the largest block take 116 KB.
//
// The block is closed by the bits its fields would take in fixed widths (a symbol 9 bits, a
// length value 11, a run byte 8, extra bits their own): the buffer counts those bits as the
// words come, and `filled` is their completed bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "lzbah/lzbah_symbols.h"
#include "lzbah/slot_tables.h"

namespace kavsol {

inline constexpr uint32_t kTokenBufferBytes = 65000;
// A block is closed at the first step that finds more than this many bytes filled; the rest
// holds the step's token (at most 34 bits), a mode switch (27 bits) and the end-of-block
// marker with its fill.
inline constexpr uint32_t kTokenBufferLimit = 64990;

// Distance slots 0..kInlineSlots-1 (at most 7 extra bits) have an entry for each value of
// their extra bits; the higher slots send theirs in a raw word.
inline constexpr int kInlineSlots = 16;
// The table's regions: main symbols, the mode switch, the inline slots with their extra bits,
// the length values, the run bytes.
inline constexpr uint16_t kWordModeSwitch = kMainSymbols;
inline constexpr uint16_t kWordInlineSlots = kWordModeSwitch + 1;
inline constexpr uint16_t kInlineSlotEntries = 510;  // 2 * (1 + 2 + ... + 128)
inline constexpr uint16_t kWordLengths = kWordInlineSlots + kInlineSlotEntries;
inline constexpr uint16_t kLengthValues = 2054;
inline constexpr uint16_t kWordRunBytes = kWordLengths + kLengthValues;
inline constexpr uint16_t kTokenWordEntries = kWordRunBytes + kRunByteSymbols;

// The first inline entry of distance slot s < kInlineSlots: slots 2k and 2k + 1 have k extra
// bits, so the slots below 2k hold 2 * (2^k - 1) entries.
constexpr uint16_t InlineSlotEntry(int s) {
  const int k = s / 2;
  return static_cast<uint16_t>(kWordInlineSlots + 2 * ((1 << k) - 1) + (s % 2) * (1 << k));
}
static_assert(InlineSlotEntry(kInlineSlots) == kWordLengths);

// Whether the entry of word w takes the next word raw: the slots from kInlineSlots on, and
// the mode switch.
constexpr bool TakesRawWord(uint32_t w) {
  constexpr uint32_t kRawSlots = kDistanceSlots - kInlineSlots;
  return w - (kSymMatchSlot + kInlineSlots) < kRawSlots || w == kWordModeSwitch;
}
static_assert(TakesRawWord(kSymMatchSlot + 29) && !TakesRawWord(kSymMatchSlot + kDistanceSlots) &&
              !TakesRawWord(kSymMatchSlot + kInlineSlots - 1) && !TakesRawWord(kWordInlineSlots));

// Every word stands for at least 9 bits of fixed-width fields (a run byte, the one field of
// 8, comes between its symbol and its length, 28 bits in three words).
inline constexpr uint32_t kTokenWords = (kTokenBufferBytes * 8 + 8) / 9 + 8;

// The bits of a table entry: a code with any bits of the entry's own after it (length bits
// in all), then `raw` bits taken from the next word. Eight bytes, so that the entries a block
// uses take half the cache and the pages they would at the full width: a code and its own
// bits longer than 32 (only a code far deeper than a block's counts make) is marked with
// length kLongWordCode, and its bits are made again from the block's codes when it comes.
struct WordCode {
  uint32_t bits;
  uint8_t length;
  uint8_t raw;
};
static_assert(sizeof(WordCode) == 8);
inline constexpr uint8_t kLongWordCode = 0xFF;

// A block of fewer words than this is replayed without the table: its words' bits are made
// one by one from the codes. Building the table would cost a small file more than that, in
// the entries written for every value of a used slot's extra bits and in the fresh pages
// they take. A longer block takes the table, allocated at its first use.
inline constexpr uint32_t kWordsForTable = 2048;

struct TokenBuffer {
  std::unique_ptr<uint16_t[]> words;
  std::unique_ptr<WordCode[]> codes;  // kTokenWordEntries once a block needs it (Codes())
  uint32_t count = 0;   // words stored
  uint32_t bits = 0;    // the fields' bits in fixed widths
  uint32_t filled = 0;  // completed bytes of those bits

  // Not cleared: the replay reads only words the block wrote, and one word beyond the last
  // (the raw word that a last entry without one does not use), which the spare word holds.
  void Allocate() { words = std::make_unique_for_overwrite<uint16_t[]>(kTokenWords + 1); }
  // The replay's table, set for each block by its replay; not cleared either.
  WordCode* Codes() {
    if (!codes) codes = std::make_unique_for_overwrite<WordCode[]>(kTokenWordEntries);
    return codes.get();
  }
  void Release() {
    words.reset();
    codes.reset();
  }

  void Clear() {
    count = 0;
    bits = 0;
    filled = 0;
  }

  // Appends a word standing for n bits of fields.
  void Put(uint16_t word, unsigned n) {
    words[count++] = word;
    Count(n);
  }
  // Appends two words standing together for n bits of fields.
  void Put(uint16_t word, uint16_t raw, unsigned n) {
    words[count] = word;
    words[count + 1] = raw;
    count += 2;
    Count(n);
  }
  // Fields that take no word of their own.
  void Count(unsigned n) {
    bits += n;
    filled = bits >> 3;
  }
  // Completes the last byte of the fields.
  void PadToByte() { Count((8u - (bits & 7u)) & 7u); }
};

}  // namespace kavsol
