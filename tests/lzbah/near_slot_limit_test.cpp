// The nearSlotLimit a block hands to the next one.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "lzbah/block_writer.h"

namespace kavsol {
namespace {

std::array<int32_t, kMainSymbols> SlotCounts(std::initializer_list<std::pair<int, int32_t>> slots) {
  std::array<int32_t, kMainSymbols> freq{};
  freq[kSymMatchSlot] = 1;  // the count every flush adds to slot 0
  for (auto [slot, count] : slots) freq[static_cast<size_t>(kSymMatchSlot + slot)] += count;
  return freq;
}

TEST(NearSlotLimit, FromTheSlotCounts) {
  struct Case {
    std::array<int32_t, kMainSymbols> freq;
    int limit;
  };
  const Case cases[] = {
      {SlotCounts({}), 29},                      // no matches at all
      {SlotCounts({{20, 50}}), 10},              // 50 / 51 > 0.98 at slot 20: 9, raised to 10
      {SlotCounts({{20, 49}}), 29},              // 49 / 50 is not above 0.98
      {SlotCounts({{5, 1000}}), 24},             // 1000 / 1001 at slot 5: 285 - 261
      {SlotCounts({{29, 99}, {3, 1}}), 10},      // slot 29 alone holds 99 / 101
      {SlotCounts({{12, 60}, {11, 40}}), 18},    // 60 / 101 at 12, then 100 / 101 at 11
  };
  for (const Case& c : cases) EXPECT_EQ(NextNearSlotLimit(c.freq), c.limit);
}

}  // namespace
}  // namespace kavsol
