// Building the HUFF decoder's table of byte groups. A file of its own so that fuzz builds can
// leave its loops untraced: every entry's comparisons follow from the code alone, which the
// table description's reading (traced) has already decided.
#include "entropy/byte_group_table.h"

namespace kavsol {

void BuildGroupTable(const DecodeTable& table, GroupTable& groups) {
  constexpr uint32_t kMask = (1u << kGroupTableBits) - 1u;
  constexpr uint32_t kFirstNonByte = 256;
  const uint32_t* generic = table.entries.data();
  // The byte and code length that the bits at v (zeros below) begin with, or 0.
  const auto single = [&](uint32_t v) -> uint32_t {
    const uint32_t g = generic[v & kMask];
    const uint32_t symbol = g & 0xFFFFu;
    const uint32_t bits = (g >> 16) & 0xFFu;
    if ((g & DecodeTable::kLeaf) == 0 || symbol >= kFirstNonByte || bits == 0) return 0;
    return (symbol << 8) | bits;
  };
  // Each further code is looked up at the bits after those before it, which is right for it
  // as long as it is no longer than the bits left.
  for (uint32_t v = 0; v < groups.size(); ++v) {
    uint32_t entry = 0;
    uint32_t used = 0;
    for (uint32_t k = 0; k < 3 && used < kGroupTableBits; ++k) {
      const uint32_t next = single(v << used);
      const uint32_t bits = next & 0xFFu;
      if (next == 0 || used + bits > kGroupTableBits) break;
      entry |= (next >> 8) << (8 + 8 * k);
      used += bits;
      entry = (entry & ~0x3Fu) | ((k + 1) << 4) | used;
    }
    groups[v] = entry;
  }
}

}  // namespace kavsol
