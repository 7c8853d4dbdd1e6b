// The slot tables of LZBAH lengths and distances, shared by encoder and decoder.
//
// A value is sent as its slot (a Huffman symbol) followed by Extra[slot] raw bits of
// value - Base[slot]. The slot of v is the largest i with Base[i] <= v; the last row of each
// table is a sentinel that no value reaches.
#pragma once

#include <array>
#include <cstdint>

#include "core/bit_reader.h"

namespace kavsol {

inline constexpr int kLengthSlots = 18;    // symbols of the length code
inline constexpr int kDistanceSlots = 30;  // MatchSlot symbols 256..285

struct SlotRow {
  uint16_t Base;
  uint8_t Extra;
};

// 0..6 one value each, then 2^(i-7) + 6 with i - 7 extra bits.
constexpr std::array<SlotRow, kLengthSlots + 1> MakeLengthSlots() {
  std::array<SlotRow, kLengthSlots + 1> rows{};
  for (int i = 0; i <= kLengthSlots; ++i) {
    if (i < 7) {
      rows[i] = {static_cast<uint16_t>(i), 0};
    } else {
      rows[i] = {static_cast<uint16_t>((1 << (i - 7)) + 6), static_cast<uint8_t>(i - 7)};
    }
  }
  return rows;
}

// Slot 0 is the value 0; then the bases grow by 2^(k div 2) and slot k + 1 has (k + 1) div 2
// extra bits.
constexpr std::array<SlotRow, kDistanceSlots + 1> MakeDistanceSlots() {
  std::array<SlotRow, kDistanceSlots + 1> rows{};
  rows[0] = {0, 0};
  uint32_t sum = 1;
  for (int k = 0; k < kDistanceSlots; ++k) {
    sum += 1u << (k / 2);
    rows[k + 1] = {static_cast<uint16_t>(sum - 1), static_cast<uint8_t>((k + 1) / 2)};
  }
  return rows;
}

inline constexpr std::array<SlotRow, kLengthSlots + 1> LengthSlots = MakeLengthSlots();
inline constexpr std::array<SlotRow, kDistanceSlots + 1> DistanceSlots = MakeDistanceSlots();

static_assert(LengthSlots[kLengthSlots].Base == 2054 && LengthSlots[17].Extra == 10);
static_assert(DistanceSlots[kDistanceSlots].Base == 65534 && DistanceSlots[29].Extra == 14);

// Slot of a length value v (0 <= v < 2054). The bases from slot 7 on are 2^j + 6, so the
// slot follows from the bit count of v - 6.
constexpr int LengthSlotOf(uint32_t v) {
  if (v < 7) return static_cast<int>(v);
  return 6 + static_cast<int>(BitLength(v - 6));
}

// Slot of a distance value v (0 <= v < 65534). Base + 2 runs 2, 3, 4, 6, 8, 12, 16, ...: the
// powers of two at even slots and three halves of them at odd slots, so the slot is twice
// the position of the top bit of v + 2, plus the bit below it.
constexpr int DistanceSlotOf(uint32_t v) {
  const uint32_t u = v + 2;
  const unsigned top = BitLength(u) - 1;  // u >= 2^top
  return static_cast<int>(2 * (top - 1) + ((u >> (top - 1)) & 1u));
}

static_assert(DistanceSlotOf(0) == 0 && DistanceSlotOf(1) == 1 && DistanceSlotOf(3) == 2);
static_assert(DistanceSlotOf(49150) == 29 && DistanceSlotOf(49149) == 28);
static_assert(LengthSlotOf(6) == 6 && LengthSlotOf(7) == 7 && LengthSlotOf(1029) == 16);
static_assert(LengthSlotOf(1030) == 17 && LengthSlotOf(2053) == 17);

}  // namespace kavsol
