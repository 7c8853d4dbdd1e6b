// The difference filters of the multimedia modes: stride 1 codes each byte as its difference
// to the byte before it; strides 2 to 4 subtract the byte s positions earlier and then the
// first-stage difference of the byte before (a second-order predictor over interleaved
// channels, such as the samples of a stereo sound or the colours of an image row).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavsol {

inline constexpr uint16_t kModePlain = 3;  // plain LZ; 4..7 are the filters of stride 1..4

struct FilterState {
  std::array<uint8_t, 4> history{};  // last byte of each interleaved channel
  uint8_t previousDifference = 0;    // decoder, stride 1: the previous restored byte
  uint8_t position = 0;              // channel of the current byte
};

inline void ResetFilter(FilterState& state) { state = FilterState{}; }

// Encoder: the residual for byte x in filter mode 4..7. All arithmetic is modulo 256.
inline uint8_t FilterByte(FilterState& state, uint16_t mode, uint8_t x) {
  const unsigned c = mode - 4u;
  const uint8_t d = static_cast<uint8_t>(x - state.history[state.position]);
  state.history[state.position] = x;
  if (c == 0) return d;
  const uint8_t residual = static_cast<uint8_t>(d - state.previousDifference);
  state.previousDifference = d;
  state.position = state.position >= c ? 0 : static_cast<uint8_t>(state.position + 1);
  return residual;
}

// Decoder: the restored byte for residual y in filter mode 4..7.
inline uint8_t UnfilterByte(FilterState& state, uint16_t mode, uint8_t y) {
  const unsigned c = mode - 4u;
  const uint8_t v = static_cast<uint8_t>(y + state.previousDifference);
  state.previousDifference = v;
  if (c == 0) return v;
  const uint8_t x = static_cast<uint8_t>(v + state.history[state.position]);
  state.history[state.position] = x;
  state.position = state.position >= c ? 0 : static_cast<uint8_t>(state.position + 1);
  return x;
}

// Decoder: UnfilterByte for each of the n residuals y[0..n-1] in turn, the restored bytes to
// x[0..n-1] (x may be y). The state is held in locals over the stretch, so that a stretch
// costs a few operations per byte and not a call and the state's loads and stores.
inline void UnfilterBytes(FilterState& state, uint16_t mode, const uint8_t* y, uint8_t* x,
                          size_t n) {
  uint8_t v = state.previousDifference;
  if (mode == 4) {
    for (size_t i = 0; i < n; ++i) {
      v = static_cast<uint8_t>(v + y[i]);
      x[i] = v;
    }
    state.previousDifference = v;
    return;
  }
  const unsigned c = mode - 4u;
  std::array<uint8_t, 4> history = state.history;
  unsigned position = state.position;
  for (size_t i = 0; i < n; ++i) {
    v = static_cast<uint8_t>(v + y[i]);
    const auto b = static_cast<uint8_t>(v + history[position & 3u]);
    history[position & 3u] = b;
    x[i] = b;
    position = position >= c ? 0u : position + 1u;
  }
  state.previousDifference = v;
  state.history = history;
  state.position = static_cast<uint8_t>(position);
}

}  // namespace kavsol
