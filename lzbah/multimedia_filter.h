// The difference filters of the multimedia modes: stride 1 codes each byte as its difference
// to the byte before it; strides 2 to 4 subtract the byte s positions earlier and then the
// first-stage difference of the byte before (a second-order predictor over interleaved
// channels, such as the samples of a stereo sound or the colours of an image row).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

namespace filter_words {

inline constexpr uint64_t kHighBits = 0x8080808080808080u;

// The eight byte sums a + b, each modulo 256.
constexpr uint64_t AddBytes(uint64_t a, uint64_t b) {
  return ((a & ~kHighBits) + (b & ~kHighBits)) ^ ((a ^ b) & kHighBits);
}

// Eight bytes, the first in bits 0..7: one load, and one store.
[[gnu::always_inline]] inline uint64_t Load(const uint8_t* bytes) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}
[[gnu::always_inline]] inline void Store(uint8_t* bytes, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, 8);
}

}  // namespace filter_words

// Decoder: UnfilterByte for each of the n residuals y[0..n-1] in turn, the restored bytes to
// x[0..n-1] (x may be y).
//
// Eight bytes at a time, as one word: the first stage is a running sum of the residuals
// (byte i of the word plus every byte before it, and the sum carried from the word before),
// which three shifted additions make; the second stage, for strides s of 2 to 4, is a
// running sum over every s-th byte, which one or two more make, starting from the last
// restored byte of each channel. Every addition is modulo 256 per byte (AddBytes), so the
// bytes are exactly those of UnfilterByte; the state is updated once per stretch.
inline void UnfilterBytes(FilterState& state, uint16_t mode, const uint8_t* y, uint8_t* x,
                          size_t n) {
  using filter_words::AddBytes;
  constexpr uint64_t kEveryByte = 0x0101010101010101u;
  const unsigned stride = mode - 3u;  // 1..4
  size_t i = 0;
  if (n >= 8) {
    uint8_t v = state.previousDifference;
    // The last restored byte of each channel, in the top `stride` bytes, in stream order.
    uint64_t last = 0;
    if (stride > 1) {
      for (unsigned j = 0; j < stride; ++j) {
        last |= static_cast<uint64_t>(state.history[(state.position + j) % stride])
                << (8 * (8 - stride + j));
      }
    }
    for (; i + 8 <= n; i += 8) {
      uint64_t w = filter_words::Load(y + i);
      if (w == 0) {
        w = v * kEveryByte;  // a run of the residual 0, as the filter modes' runs are
      } else {
        w = AddBytes(w, w << 8);
        w = AddBytes(w, w << 16);
        w = AddBytes(w, w << 32);
        w = AddBytes(w, v * kEveryByte);
      }
      v = static_cast<uint8_t>(w >> 56);
      if (stride > 1) {
        const unsigned shift = 8 * stride;
        w = AddBytes(w, w << shift);
        if (2 * shift < 64) w = AddBytes(w, w << (2 * shift));
        // Each byte's channel's last byte before the word: the top `stride` bytes of the
        // last word, repeated with the channels' period.
        uint64_t carried = last >> (64 - shift);
        carried |= carried << shift;
        if (2 * shift < 64) carried |= carried << (2 * shift);
        w = AddBytes(w, carried);
        last = w;
      }
      filter_words::Store(x + i, w);
    }
    state.previousDifference = v;
    if (stride > 1) {
      state.position = static_cast<uint8_t>((state.position + i) % stride);
      for (unsigned j = 0; j < stride; ++j) {
        state.history[(state.position + j) % stride] =
            static_cast<uint8_t>(last >> (8 * (8 - stride + j)));
      }
    }
  }
  for (; i < n; ++i) x[i] = UnfilterByte(state, mode, y[i]);
}

}  // namespace kavsol
