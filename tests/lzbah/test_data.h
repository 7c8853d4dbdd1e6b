// Generated inputs for the round trips and stream checks: text-like words, interleaved
// smooth samples, random bytes and runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kavsol::test {

using Bytes = std::vector<uint8_t>;

// Words from a small vocabulary, with punctuation and line breaks: compresses like prose.
inline Bytes WordText(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the",   "of",    "and",     "to",     "in",     "window", "match",  "block",
      "code",  "byte",  "stream",  "length", "symbol", "search", "chain",  "position",
      "which", "every", "distance", "table", "literal", "run",   "filter", "sample"};
  std::mt19937 random(seed);
  Bytes text;
  size_t column = 0;
  while (text.size() < n) {
    const std::string word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
    text.insert(text.end(), word.begin(), word.end());
    column += word.size() + 1;
    const unsigned r = random() % 16;
    text.push_back(r == 0 ? '.' : (r == 1 ? ',' : ' '));
    if (column > 64) {
      text.push_back('\n');
      column = 0;
    }
  }
  text.resize(n);
  return text;
}

// Two interleaved slowly varying channels, as 8-bit stereo sound.
inline Bytes StereoSamples(size_t n, double phase) {
  Bytes samples(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i / 2) + phase;
    const double v = (i % 2 == 0) ? 128 + 100 * std::sin(t / 50) : 128 + 80 * std::cos(t / 37);
    samples[i] = static_cast<uint8_t>(std::lround(v));
  }
  return samples;
}

inline Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace kavsol::test
