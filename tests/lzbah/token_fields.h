// The tokens of a TokenBuffer as the fixed-width fields their words stand for, read back in
// order by the tests of the token writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "lzbah/slot_tables.h"
#include "lzbah/token_buffer.h"

namespace kavsol::test {

// The fields of the buffer's words: (value, width) in the order they stand in the block.
inline std::vector<std::pair<uint32_t, unsigned>> FieldsOf(const TokenBuffer& tokens) {
  std::vector<std::pair<uint32_t, unsigned>> fields;
  for (uint32_t i = 0; i < tokens.count; ++i) {
    const uint16_t word = tokens.words[i];
    if (word < kMainSymbols) {
      fields.emplace_back(word, kSymbolBits);
      const int slot = word - kSymMatchSlot;
      if (slot >= kInlineSlots && slot < kDistanceSlots) {
        fields.emplace_back(tokens.words[++i], DistanceSlots[static_cast<size_t>(slot)].Extra);
      }
    } else if (word == kWordModeSwitch) {
      fields.emplace_back(kSymEscape, kSymbolBits);
      fields.emplace_back(kEscapeModeSwitch, 2);
      fields.emplace_back(tokens.words[++i], 16);
    } else if (word < kWordLengths) {
      int slot = 0;
      while (InlineSlotEntry(slot + 1) <= word) ++slot;
      fields.emplace_back(kSymMatchSlot + slot, kSymbolBits);
      fields.emplace_back(word - InlineSlotEntry(slot),
                          DistanceSlots[static_cast<size_t>(slot)].Extra);
    } else if (word < kWordRunBytes) {
      fields.emplace_back(word - kWordLengths, kValueBits);
    } else {
      fields.emplace_back(word - kWordRunBytes, 8);
    }
  }
  return fields;
}

// Reads back the fields of the buffer, each in the width it must have.
class FieldReader {
 public:
  explicit FieldReader(const TokenBuffer& tokens) : fields_(FieldsOf(tokens)) {}
  uint32_t operator()(unsigned bits) {
    if (next_ >= fields_.size()) {
      ADD_FAILURE() << "no field left for a read of " << bits << " bits";
      return ~0u;
    }
    const auto [value, width] = fields_[next_++];
    EXPECT_EQ(width, bits) << "field " << next_ - 1;
    return value;
  }
  bool AtEnd() const { return next_ == fields_.size(); }

 private:
  std::vector<std::pair<uint32_t, unsigned>> fields_;
  size_t next_ = 0;
};

}  // namespace kavsol::test
