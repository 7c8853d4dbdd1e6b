// Table descriptions: how a code's lengths travel in the stream (preset, explicit list, or
// differences to the previous lengths), with the encoder's cost-based choice.
#pragma once

#include <cstdint>

#include "entropy/huffman_code.h"

namespace kavsol {

// Lengths of preset set k (0..25) for symbols 0..296 of `code` (sets 0..2 come from its
// PreviousLengths).
void PresetLengths(const HuffmanCode& code, int k, uint16_t* lengths297);

// After LengthsFromFrequencies with the same frequencies: writes the cheapest description;
// CodeLengths and PreviousLengths then hold the lengths described.
void WriteTableDescription(OutputStream& out, HuffmanCode& code, const int32_t* frequencies);

// Reads one description into CodeLengths (and PreviousLengths). False when the description
// is damaged (unknown preset, symbol out of range, impossible length, fewer than two codes,
// or lengths the decoder cannot build a table from); CodeLengths is then not usable.
[[nodiscard]] bool ReadTableDescription(InputStream& in, HuffmanCode& code);

}  // namespace kavsol
