// The ARI method's adaptive model of 297 symbols and its arithmetic coder with 16-bit
// registers, shared by the compressor and the extractor.
#pragma once

#include <cstdint>

#include "core/input_stream.h"
#include "core/output_stream.h"

namespace kavsol {

inline constexpr uint16_t kArithSymbols = 297;
inline constexpr uint16_t kArithEndSymbol = 256;
inline constexpr uint16_t kArithMaxTotal = 8192;
inline constexpr int kArithGroupSize = 16;
inline constexpr int kArithGroups = (kArithSymbols + kArithGroupSize - 1) / kArithGroupSize;
static_assert(kArithGroups == 19);

// Room for the group starts: kArithGroups + 1 of them, padded to whole 8-lane vectors.
inline constexpr int kArithStartSlots = 24;
static_assert(kArithStartSlots >= kArithGroups + 1 && kArithStartSlots % 8 == 0);

// Lanes of WithinGroup past the last symbol start from this value, above every sum of counts
// inside a group, and stay below 8000 hex until the next halving rebuilds them.
inline constexpr uint16_t kArithPastLastSymbol = 0x4000;
static_assert(kArithPastLastSymbol + kArithMaxTotal < 0x8000);

// Counts of every symbol and, per group of 16 symbols, the count of all symbols before the
// group; GroupStart[kArithGroups] is the total, and the slots after it hold 7FFF hex, above
// every total. The last group's counts are padded with zeros to 16, so that every group has
// the same layout. WithinGroup[g][i] is the sum of the counts of the symbols before symbol i
// of group g in that group (lane 0 is 0), so a symbol's low end is two numbers added.
struct ArithModel {
  uint16_t Counts[kArithGroups * kArithGroupSize];
  alignas(32) uint16_t WithinGroup[kArithGroups][kArithGroupSize];
  alignas(16) uint16_t GroupStart[kArithStartSlots];
};

struct ArithCoder {
  ArithModel Model;
  uint16_t Low = 0;
  uint16_t High = 0xFFFF;
  uint16_t Value = 0;    // decoder only
  uint32_t Pending = 0;  // encoder only: opposite bits owed after the next decided bit
  OutputStream* Out = nullptr;  // encoder only: where the bits go
  InputStream* In = nullptr;    // decoder only: where the bits come from
};

// Every count 1, total 297.
void InitModel(ArithModel& model);
inline uint16_t ModelTotal(const ArithModel& model) { return model.GroupStart[kArithGroups]; }

// Low 0, High FFFF hex, nothing pending; the bits go to `out`.
void InitEncoder(ArithCoder& coder, OutputStream& out);
// Codes symbol s (0..296) through the bit writer and updates the model.
void EncodeArith(ArithCoder& coder, uint16_t s);
// After the end symbol: the bits that make the decoder's result independent of what follows.
void FinishArith(ArithCoder& coder);

// Low 0, High FFFF hex, Value the first 16 bits of `in`, which the decoder reads on.
void InitDecoder(ArithCoder& coder, InputStream& in);
// Decodes one symbol (0..296) and updates the model; any bits give some symbol.
uint16_t DecodeArith(ArithCoder& coder);

// Marks that DecodeArithBytes stopped for want of room, not at a symbol.
inline constexpr uint16_t kArithNoSymbol = 0xFFFF;
// DecodeArith for as many symbols as the input's current block surely holds, taking its bits
// a word at a time: the bytes go to bytes[0..capacity), and decoding stops at the first symbol
// above 255, which is put in stopSymbol (kArithNoSymbol when it stopped for lack of room or
// capacity). Returns the number of bytes; 0 with kArithNoSymbol means the block is too near
// its end for this path, and the next symbol has to come from DecodeArith.
uint32_t DecodeArithBytes(ArithCoder& coder, uint8_t* bytes, uint32_t capacity,
                          uint16_t& stopSymbol);
// The same through the build that every x86-64 runs, whatever this processor offers:
// DecodeArithBytes chooses a faster one where the processor has it, and the two must agree.
uint32_t DecodeArithBytesPortable(ArithCoder& coder, uint8_t* bytes, uint32_t capacity,
                                  uint16_t& stopSymbol);

}  // namespace kavsol
