// The built-in length sets a table description may name instead of listing its lengths.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace kavsol {

inline constexpr int kPresetCount = 26;
inline constexpr int kAlphabetMax = 297;
// Sets 0..2 are a code's previous lengths; sets 3..25 are fixed, 297 lengths each (0: no code).
using LengthSet = std::array<uint16_t, kAlphabetMax>;

namespace length_sets {

constexpr void Fill(LengthSet& set, int from, int to, uint16_t length) {
  for (int i = from; i <= to; ++i) set[static_cast<size_t>(i)] = length;
}

constexpr void List(LengthSet& set, std::initializer_list<uint16_t> lengths) {
  size_t i = 0;
  for (uint16_t length : lengths) set[i++] = length;
}

// Sets 3..25; sets 0..2 come from a code's previous lengths.
constexpr std::array<LengthSet, kPresetCount> MakeFixedSets() {
  std::array<LengthSet, kPresetCount> sets{};
  List(sets[3], {1, 1});
  List(sets[4], {1, 2, 2});
  List(sets[5], {1, 2, 3, 4, 4});
  List(sets[6], {1, 2, 4, 5, 3, 5});
  List(sets[7], {1, 2, 4});
  Fill(sets[7], 3, 14, 6);
  List(sets[8], {2, 3, 2});
  Fill(sets[8], 3, 14, 5);
  List(sets[9], {1, 2, 4, 4});
  Fill(sets[9], 4, 17, 7);
  List(sets[10], {1, 3, 3, 4, 4});
  Fill(sets[10], 5, 17, 7);
  List(sets[11], {2, 2, 2, 4, 4});
  Fill(sets[11], 5, 17, 7);
  List(sets[12], {2, 2, 3, 3, 4, 5, 5, 6, 6, 6, 6, 6, 5, 7, 8, 8});
  List(sets[13], {3, 2, 2, 3, 4, 4, 4, 6, 5, 7, 8, 9, 9});
  List(sets[14], {4, 2, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 9});
  List(sets[15], {4, 4, 3, 3, 3, 3, 4, 4, 3, 4, 5, 6, 7, 7});
  List(sets[16], {3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 6, 7, 8, 9, 9});
  List(sets[17], {4, 3, 2, 3, 3, 3, 4, 5, 4, 6, 7, 8, 9, 10, 10});
  List(sets[18], {4, 3, 3, 2, 3, 3, 4, 5, 4, 6, 7, 8, 9, 9});
  List(sets[19], {2, 2});
  Fill(sets[19], 2, 255, 10);
  List(sets[20], {1, 1});
  Fill(sets[21], 0, 255, 8);

  Fill(sets[22], 0, 255, 8);
  sets[22][1] = 9;
  Fill(sets[22], 256, 296, 16);
  for (int s : {279, 280}) sets[22][static_cast<size_t>(s)] = 12;
  for (int s : {275, 278, 284, 285, 296}) sets[22][static_cast<size_t>(s)] = 13;
  for (int s : {274, 276, 277, 281, 283, 286}) sets[22][static_cast<size_t>(s)] = 14;

  Fill(sets[23], 0, 255, 8);
  sets[23][1] = 9;
  Fill(sets[23], 256, 295, 16);
  sets[23][271] = 13;
  Fill(sets[23], 273, 279, 13);
  sets[23][296] = 11;

  Fill(sets[24], 0, 255, 8);
  sets[24][1] = 9;
  Fill(sets[24], 256, 285, 14);
  Fill(sets[24], 295, 296, 14);

  Fill(sets[25], 0, 255, 9);
  Fill(sets[25], 256, 296, 7);
  return sets;
}

}  // namespace length_sets

// Expanded by the compiler: a run reads the table from the program's image instead of
// building it first.
inline constexpr std::array<LengthSet, kPresetCount> kFixedSets = length_sets::MakeFixedSets();

}  // namespace kavsol
