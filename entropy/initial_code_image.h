// The trees of the initial codes as their steps make them, for code that reads them while it
// is compiled (the initial codes' own tables, the LZBAH decoder's token tables of them).
#pragma once

#include <array>
#include <cstdint>

#include "entropy/code_building.h"
#include "entropy/huffman_code.h"

namespace kavsol {

// What the steps leave of the tree of one code of N symbols.
template <uint16_t N>
struct InitialTreeImage {
  std::array<CodeNode, 2 * N> nodes{};
  std::array<uint16_t, N> lengths{};
  uint16_t root = 0;
  uint16_t nextNode = 0;
  uint16_t height = 0;
  uint16_t shortest = 0;  // FastBits as TreeFromLengths leaves it
};

// ResetCode, LengthsFromFrequencies with every frequency 1, then TreeFromLengths on the
// lengths it gave, as SetUpInitialCode does for an alphabet of N symbols.
template <uint16_t N>
constexpr InitialTreeImage<N> MakeInitialTree() {
  InitialTreeImage<N> image;
  std::array<int32_t, N> ones{};
  ones.fill(1);
  uint16_t next = N;
  code_building::ClearNodes(image.nodes.data(), N);
  (void)code_building::LengthsFromFrequencies(image.nodes.data(), N, ones.data(), next,
                                              image.lengths.data());
  image.shortest = code_building::ShortestLength(image.lengths.data(), N);
  code_building::ClearNodes(image.nodes.data(), N);
  image.nextNode = N;
  image.root = code_building::TreeFromLengths(image.nodes.data(), N, image.lengths.data(),
                                              image.nextNode, image.height);
  return image;
}

}  // namespace kavsol
