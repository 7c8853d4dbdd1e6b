// Deterministic media of our own for the multimedia tests and the media benchmark: sound
// (tone sweeps with a little noise) as RIFF/WAVE files, pictures (gradients and shapes) as
// BMP files, and files alternating text with sample data. Standard library only, so that
// bench/ can build it into a stand-alone generator.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavsol::media {

using Bytes = std::vector<uint8_t>;

// A small fixed pseudo-random sequence (xorshift32): the same bytes with every compiler and
// standard library, unlike the standard distributions.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // An integer in -spread..spread.
  int Small(int spread) {
    return static_cast<int>(Next() % static_cast<uint32_t>(2 * spread + 1)) - spread;
  }

 private:
  uint32_t state_;
};

inline void PutLittle(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct SoundFormat {
  uint32_t rate = 22050;
  uint16_t bits = 16;     // 8 (unsigned samples) or 16 (signed, little-endian)
  uint16_t channels = 1;  // 1 or 2, interleaved
};

// The samples of a sound, each in -1..1, channel by channel within a frame.
inline Bytes PcmBytes(const std::vector<double>& samples, uint16_t bits) {
  Bytes pcm;
  pcm.reserve(samples.size() * (bits / 8));
  for (double s : samples) {
    s = std::clamp(s, -1.0, 1.0);
    if (bits == 8) {
      pcm.push_back(static_cast<uint8_t>(std::lround(128.0 + 127.0 * s)));
    } else {
      const auto v = static_cast<int16_t>(std::lround(32767.0 * s));
      PutLittle(pcm, static_cast<uint16_t>(v), 2);
    }
  }
  return pcm;
}

// A canonical 44-byte-header PCM RIFF/WAVE file around `pcm`.
inline Bytes WavFile(const SoundFormat& format, const Bytes& pcm) {
  const uint32_t blockAlign = format.channels * (format.bits / 8u);
  Bytes wav = {'R', 'I', 'F', 'F'};
  PutLittle(wav, static_cast<uint32_t>(36 + pcm.size() + pcm.size() % 2), 4);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
  PutLittle(wav, 16, 4);
  PutLittle(wav, 1, 2);  // PCM
  PutLittle(wav, format.channels, 2);
  PutLittle(wav, format.rate, 4);
  PutLittle(wav, format.rate * blockAlign, 4);
  PutLittle(wav, blockAlign, 2);
  PutLittle(wav, format.bits, 2);
  for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
  PutLittle(wav, static_cast<uint32_t>(pcm.size()), 4);
  wav.insert(wav.end(), pcm.begin(), pcm.end());
  if (pcm.size() % 2 != 0) wav.push_back(0);  // chunks are padded to an even size
  return wav;
}

// A tone sweeping up and down between 150 Hz and 1800 Hz with an overtone, a slow
// amplitude swell and a little noise; the second channel lags and is quieter, as a real
// stereo recording of one source is.
inline std::vector<double> ToneSweep(const SoundFormat& format, double seconds, uint32_t seed) {
  constexpr double kPi = 3.14159265358979323846;
  const size_t frames = static_cast<size_t>(seconds * format.rate);
  Noise noise(seed);
  const double lsb = format.bits == 8 ? 1.0 / 127.0 : 1.0 / 32767.0;
  std::vector<double> samples;
  samples.reserve(frames * format.channels);
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / format.rate;
    const double sweep = 0.5 - 0.5 * std::cos(2 * kPi * t / seconds);
    const double frequency = 150.0 + 1650.0 * sweep;
    phase += 2 * kPi * frequency / format.rate;
    const double swell = 0.35 + 0.25 * std::sin(2 * kPi * t * 0.7);
    for (uint16_t c = 0; c < format.channels; ++c) {
      const double lag = 0.6 * c;
      const double tone = std::sin(phase - lag) + 0.3 * std::sin(2 * (phase - lag));
      const double gain = c == 0 ? 1.0 : 0.7;
      samples.push_back(gain * swell * tone / 1.3 + lsb * noise.Small(2));
    }
  }
  return samples;
}

inline Bytes ToneSweepWav(const SoundFormat& format, double seconds, uint32_t seed) {
  return WavFile(format, PcmBytes(ToneSweep(format, seconds, seed), format.bits));
}

// A BMP file (BITMAPINFOHEADER, uncompressed, bottom-up rows padded to 4 bytes). `pixels`
// holds the rows top-down without padding: palette indices for 8 bits, B G R for 24 bits;
// `palette` holds 256 entries of B G R 0 for 8 bits and is empty for 24.
inline Bytes BmpFile(uint32_t width, uint32_t height, uint16_t bits, const Bytes& pixels,
                     const Bytes& palette) {
  const uint32_t rowBytes = width * (bits / 8u);
  const uint32_t stride = (rowBytes + 3) / 4 * 4;
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
  const uint32_t imageSize = stride * height;
  Bytes bmp = {'B', 'M'};
  PutLittle(bmp, offset + imageSize, 4);
  PutLittle(bmp, 0, 4);
  PutLittle(bmp, offset, 4);
  PutLittle(bmp, 40, 4);
  PutLittle(bmp, width, 4);
  PutLittle(bmp, height, 4);
  PutLittle(bmp, 1, 2);
  PutLittle(bmp, bits, 2);
  PutLittle(bmp, 0, 4);  // no compression
  PutLittle(bmp, imageSize, 4);
  PutLittle(bmp, 2835, 4);  // 72 dots per inch
  PutLittle(bmp, 2835, 4);
  PutLittle(bmp, bits == 8 ? 256 : 0, 4);
  PutLittle(bmp, 0, 4);
  bmp.insert(bmp.end(), palette.begin(), palette.end());
  for (uint32_t y = height; y-- > 0;) {
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
    bmp.insert(bmp.end(), row, row + rowBytes);
    bmp.resize(bmp.size() + (stride - rowBytes), 0);
  }
  return bmp;
}

// The light level of a picture of gradients and shapes at (x, y), 0..1: a diagonal
// gradient, a shaded disc, a flat rectangle and a ring.
inline double SceneLevel(double x, double y, uint32_t width, uint32_t height) {
  const double u = x / width, v = y / height;
  double level = 0.15 + 0.5 * u + 0.2 * v;
  const double dx = u - 0.35, dy = v - 0.45;
  const double r = std::sqrt(dx * dx + dy * dy);
  if (r < 0.22) level = 0.95 - 1.8 * r;
  if (u > 0.6 && u < 0.9 && v > 0.15 && v < 0.4) level = 0.3;
  const double ex = u - 0.75, ey = v - 0.75;
  const double ring = std::sqrt(ex * ex + ey * ey);
  if (ring > 0.12 && ring < 0.16) level = 0.05;
  return std::clamp(level, 0.0, 1.0);
}

// A level 0..1 as a byte, with a little noise as a scanned or rendered picture has.
inline uint8_t Level8(double level, Noise& noise) {
  return static_cast<uint8_t>(std::clamp<long>(std::lround(255 * level) + noise.Small(1), 0, 255));
}

// 8 bits with a palette: a smooth 256-colour ramp (dark blue through orange to white), so
// that neighbouring indices are neighbouring colours, as in a real image reduced to a
// palette of gradients.
inline Bytes PaletteBmp(uint32_t width, uint32_t height, uint32_t seed) {
  Noise noise(seed);
  Bytes palette;
  for (int i = 0; i < 256; ++i) {
    palette.push_back(static_cast<uint8_t>(std::min(255, 96 + i / 2)));  // B
    palette.push_back(static_cast<uint8_t>(i * 3 / 4 + 32));             // G
    palette.push_back(static_cast<uint8_t>(i));                          // R
    palette.push_back(0);
  }
  Bytes pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double level = SceneLevel(x, y, width, height);
      pixels.push_back(Level8(level, noise));
    }
  }
  return BmpFile(width, height, 8, pixels, palette);
}

// 24 bits: the same scene with the colour channels following it differently.
inline Bytes TrueColourBmp(uint32_t width, uint32_t height, uint32_t seed) {
  Noise noise(seed);
  Bytes pixels;
  pixels.reserve(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double level = SceneLevel(x, y, width, height);
      const double tint = static_cast<double>(y) / height;
      const double channel[3] = {level * (0.4 + 0.6 * tint), level * 0.9,
                                 level * (1.0 - 0.5 * tint)};
      for (double c : channel) pixels.push_back(Level8(c, noise));
    }
  }
  return BmpFile(width, height, 24, pixels, {});
}

// The sample data of a RIFF/WAVE or the pixel data of a BMP file made above: the bytes
// after its header (and palette).
inline Bytes PayloadOf(const Bytes& file) {
  size_t offset = 0;
  if (file.size() >= 44 && file[0] == 'R' && file[1] == 'I') offset = 44;
  if (file.size() >= 14 && file[0] == 'B' && file[1] == 'M') {
    offset = file[10] | file[11] << 8 | file[12] << 16 | static_cast<size_t>(file[13]) << 24;
  }
  offset = std::min(offset, file.size());
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset), file.end());
}

// The layout of the files alternating text with samples: kMixedParts stretches of text and
// of samples in turn, text first, kMixedStretch bytes each, then kMixedTail bytes of text.
// Each stretch spans several analysis points of the encoder; the tail reaches past the
// input buffer in which the samples end, because in the source's last, partial buffer the
// encoder takes no more analysis points.
inline constexpr int kMixedParts = 3;
inline constexpr size_t kMixedStretch = 32768;
inline constexpr size_t kMixedTail = 70000;

// Text and samples in turn, `parts` stretches of each of `bytes` bytes, text first, then
// `tailBytes` more text; each stretch goes on from where the last one of its kind ended
// (wrapping round when the source is shorter).
inline Bytes Alternating(const Bytes& text, const Bytes& samples, int parts, size_t bytes,
                         size_t tailBytes) {
  Bytes mixed;
  size_t t = 0, s = 0;
  for (int part = 0; part < parts; ++part) {
    for (size_t i = 0; i < bytes; ++i) mixed.push_back(text[t++ % text.size()]);
    for (size_t i = 0; i < bytes; ++i) mixed.push_back(samples[s++ % samples.size()]);
  }
  for (size_t i = 0; i < tailBytes; ++i) mixed.push_back(text[t++ % text.size()]);
  return mixed;
}

// The generated set of the tests and the benchmark, each 50 to 300 KB.
inline Bytes Sweep8BitMonoWav() { return ToneSweepWav({22050, 8, 1}, 4.0, 1); }
inline Bytes Sweep16BitMonoWav() { return ToneSweepWav({22050, 16, 1}, 3.0, 2); }
inline Bytes Sweep16BitStereoWav() { return ToneSweepWav({22050, 16, 2}, 3.0, 3); }
inline Bytes Shapes8BitBmp() { return PaletteBmp(320, 240, 4); }
inline Bytes Shapes24BitBmp() { return TrueColourBmp(256, 192, 5); }
// Prose alternating with samples in the layout above.
inline Bytes TextAndSamples(const Bytes& text, const Bytes& samples) {
  return Alternating(text, samples, kMixedParts, kMixedStretch, kMixedTail);
}
inline Bytes TextAndSound(const Bytes& text) {
  return TextAndSamples(text, PayloadOf(Sweep8BitMonoWav()));
}
inline Bytes TextAndPixels(const Bytes& text) {
  return TextAndSamples(text, PayloadOf(Shapes24BitBmp()));
}

}  // namespace kavsol::media
