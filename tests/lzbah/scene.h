// A match finder or encoder state loaded with chosen bytes, as the encoder would have them
// after coding a prefix of the data literal by literal.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "lzbah/encoder_state.h"
#include "lzbah/match_finder.h"
#include "shell/method_letters.h"

namespace kavsol::test {

// Bytes that hold no 3-byte string twice for the lengths the tests use.
inline std::string Noise(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < n) {
    const char c = static_cast<char>(random() & 0xFF);
    bytes.push_back(c);
  }
  return bytes;
}

// The window of `finder` holds `data`: its first three bytes at positions 0..2 as the
// encoder starts, the rest as look-ahead, and the first `coded` bytes coded one by one.
inline void Load(MatchFinder& finder, const std::string& data, size_t coded) {
  InitMatchFinder(finder);
  finder.curSearchDepth = Strength.CurSearchDepth;
  finder.aheadSearchDepth = Strength.AheadSearchDepth;
  for (uint16_t p = 0; p < 3; ++p) finder.Store(p, static_cast<uint8_t>(data[p]));
  finder.cur = finder.writePos = 3;
  finder.lookaheadCount = 0;
  for (size_t i = 3; i < data.size(); ++i) finder.AppendByte(static_cast<uint8_t>(data[i]));
  for (size_t i = 3; i < coded; ++i) finder.Advance(1);
}

inline std::unique_ptr<EncoderState> EncoderScene(const std::string& data, size_t coded) {
  auto state = std::make_unique<EncoderState>();
  state->tokens.Allocate();
  state->tokens.Clear();
  Load(state->finder, data, coded);
  return state;
}

}  // namespace kavsol::test
