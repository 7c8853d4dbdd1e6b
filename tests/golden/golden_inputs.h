// The generated inputs of the golden-output test: a fixed set of files made by integer
// arithmetic and one seeded generator only, so that they come out byte for byte the same on
// every machine and with every compiler and library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavsol::golden {

using Bytes = std::vector<uint8_t>;

struct GeneratedInput {
  std::string name;  // the row's file column in expected.tsv
  Bytes bytes;
};

// Every generated input, in the order of expected.tsv.
std::vector<GeneratedInput> GeneratedInputs();

}  // namespace kavsol::golden
