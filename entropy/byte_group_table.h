// The HUFF decoder's table of byte groups: up to three bytes whose codes fit the table's bits,
// from one look-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "entropy/decode_table.h"

namespace kavsol {

// Table width of the decoder's fast loop: most codes of a byte alphabet are shorter.
inline constexpr unsigned kGroupTableBits = 12;
static_assert(kGroupTableBits < 16, "the bits taken fit four bits");

// Entries: bits 0..3 the bits taken, 4..5 how many bytes (1 to 3; 0: the code is not a byte's
// within the table's bits, and goes through the DecodeTable), 8..15 the first byte, 16..23
// the second, 24..31 the third.
using GroupTable = std::array<uint32_t, size_t{1} << kGroupTableBits>;

// Fills `groups` from `table`, a DecodeTable of kGroupTableBits bits of a 297-symbol code
// whose symbols from 256 on are not bytes.
void BuildGroupTable(const DecodeTable& table, GroupTable& groups);

}  // namespace kavsol
