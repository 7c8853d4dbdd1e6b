// The length and distance slot tables: their rows, and the slot of every value against the
// upward search that defines it.
#include <gtest/gtest.h>

#include <vector>

#include "lzbah/slot_tables.h"

namespace kavsol {
namespace {

// Scans upward for the first row whose Base exceeds v and returns the row before it. The table
// must hold such a row, since nothing else ends the loop. With the length rows, v = 9 passes Base
// 8 and stops at Base 10, giving slot 8.
template <typename Rows>
int SlotBySearch(const Rows& rows, uint32_t v) {
  // Row 0 has Base 0, which no unsigned value is below, so the search can begin at row 1.
  int i = 1;
  while (rows[static_cast<size_t>(i)].Base <= v) ++i;
  return i - 1;
}

TEST(SlotTables, LengthRows) {
  const std::vector<int> bases = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 14, 22, 38, 70, 134, 262, 518, 1030, 2054};
  const std::vector<int> extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (size_t i = 0; i < bases.size(); ++i) {
    EXPECT_EQ(LengthSlots[i].Base, bases[i]) << i;
    EXPECT_EQ(LengthSlots[i].Extra, extra[i]) << i;
  }
}

TEST(SlotTables, DistanceRows) {
  const std::vector<int> bases = {0,    1,    2,    4,     6,     10,    14,    22,   30,   46,   62,
                                  94,   126,  190,  254,   382,   510,   766,   1022, 1534, 2046, 3070,
                                  4094, 6142, 8190, 12286, 16382, 24574, 32766, 49150, 65534};
  for (size_t i = 0; i < bases.size(); ++i) {
    EXPECT_EQ(DistanceSlots[i].Base, bases[i]) << i;
    EXPECT_EQ(DistanceSlots[i].Extra, i == 30 ? 15 : (i == 0 ? 0 : i / 2)) << i;
  }
}

TEST(SlotTables, EverySlotIsTheLargestBaseNotAboveTheValue) {
  // The bound is the last row's Base, so the search still finds a larger one for 2053.
  for (uint32_t v = 0; v < 2054; ++v) ASSERT_EQ(LengthSlotOf(v), SlotBySearch(LengthSlots, v)) << v;
  for (uint32_t v = 0; v < 65534; ++v) {
    ASSERT_EQ(DistanceSlotOf(v), SlotBySearch(DistanceSlots, v)) << v;
  }
}

TEST(SlotTables, ExtraBitsCoverTheSlotExactly) {
  // Adjacent slots must leave no gap or overlap: distance slot 11 starts at 94 with 5 extra bits,
  // and 94 + 32 = 126 starts slot 12. The last pass reads row kDistanceSlots itself.
  for (int s = 0; s < kDistanceSlots; ++s) {
    EXPECT_EQ(DistanceSlots[s].Base + (1u << DistanceSlots[s].Extra), DistanceSlots[s + 1].Base) << s;
  }
  for (int t = 0; t < kLengthSlots; ++t) {
    EXPECT_EQ(LengthSlots[t].Base + (1u << LengthSlots[t].Extra), LengthSlots[t + 1].Base) << t;
  }
}

}  // namespace
}  // namespace kavsol
