// The generated inputs of the golden-output test.
//
// Nothing here uses floating point or the standard library's random engines and
// distributions: the waves come from integer parabolas and the noise from one splitmix64
// sequence per input, so the files cannot change with a compiler, a libm or a library.
// Changing any byte of an input changes its expected rows: regenerate them then.
#include "golden_inputs.h"

#include <algorithm>
#include <utility>

#include "split_mix_random.h"

namespace kavsol::golden {

namespace {

using Random = test::SplitMixRandom;

// A smooth wave: phase 0..65535 is one turn, the result -32767..32767, one parabola per
// half turn.
int32_t Wave(uint32_t phase) {
  const int32_t x = static_cast<int32_t>(phase & 0x7FFF);
  const int32_t v = std::min<int32_t>(static_cast<int32_t>(int64_t{x} * (32768 - x) / 8192), 32767);
  return (phase & 0x8000) == 0 ? v : -v;
}

uint8_t Clamp8(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

void PutLe16(Bytes& to, uint32_t v) {
  to.push_back(static_cast<uint8_t>(v));
  to.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(Bytes& to, uint32_t v) {
  PutLe16(to, v & 0xFFFFu);
  PutLe16(to, v >> 16);
}

void PutTag(Bytes& to, const char* tag) {
  for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(tag[i]));
}

// Sentences of common words with capitals, commas, full stops, wrapped lines and
// paragraphs: compresses like prose.
Bytes Prose(size_t n, uint64_t seed) {
  static const char* const kWords[] = {
      "the",     "of",      "and",    "a",       "to",       "in",      "is",     "you",
      "that",    "it",      "he",     "was",     "for",      "on",      "are",    "as",
      "with",    "his",     "they",   "at",      "be",       "this",    "have",   "from",
      "or",      "one",     "had",    "by",      "word",     "but",     "not",    "what",
      "all",     "were",    "we",     "when",    "your",     "can",     "said",   "there",
      "window",  "archive", "stream", "between", "compress", "restore", "every",  "block",
      "through", "little",  "before", "another", "position", "nothing", "garden", "letter",
      "river",   "morning", "silver", "question", "answer",  "table",   "number", "people"};
  constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];
  Random random(seed);
  Bytes text;
  size_t column = 0;
  while (text.size() < n) {
    const uint32_t words = 4 + random.Below(12);
    for (uint32_t w = 0; w < words; ++w) {
      std::string word = kWords[random.Below(kWordCount)];
      if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      if (w + 1 == words) {
        word += random.Below(8) == 0 ? "?" : ".";
      } else if (random.Below(9) == 0) {
        word += ",";
      }
      if (column + word.size() + 1 > 72) {
        text.push_back('\n');
        column = 0;
      } else if (column != 0) {
        text.push_back(' ');
        ++column;
      }
      text.insert(text.end(), word.begin(), word.end());
      column += word.size();
    }
    if (random.Below(7) == 0) {
      text.push_back('\n');
      text.push_back('\n');
      column = 0;
    }
  }
  text.resize(n);
  return text;
}

Bytes RandomBytes(size_t n, uint64_t seed) {
  Random random(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Next() >> 24);
  return bytes;
}

// Runs of every length class: short ones, ones around the look-ahead, and runs of many
// thousand bytes, zero more often than any other value.
Bytes LongRuns(size_t n, uint64_t seed) {
  Random random(seed);
  Bytes bytes;
  while (bytes.size() < n) {
    const uint8_t value = random.Below(4) == 0 ? 0 : static_cast<uint8_t>(random.Next() >> 40);
    uint32_t length = 0;
    switch (random.Below(4)) {
      case 0: length = 1 + random.Below(8); break;
      case 1: length = 6 + random.Below(60); break;
      case 2: length = 200 + random.Below(2000); break;
      default: length = 3000 + random.Below(20000); break;
    }
    bytes.insert(bytes.end(), length, value);
  }
  bytes.resize(n);
  return bytes;
}

// Every byte value up, then down, then each sixteen times in a shuffled order.
Bytes AllValues() {
  Bytes bytes;
  for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<uint8_t>(v));
  for (int v = 255; v >= 0; --v) bytes.push_back(static_cast<uint8_t>(v));
  Bytes shuffled;
  for (int k = 0; k < 16; ++k) {
    for (int v = 0; v < 256; ++v) shuffled.push_back(static_cast<uint8_t>(v));
  }
  Random random(256);
  for (size_t i = shuffled.size() - 1; i > 0; --i) {
    std::swap(shuffled[i], shuffled[random.Below(static_cast<uint32_t>(i + 1))]);
  }
  Append(bytes, shuffled);
  return bytes;
}

Bytes WavHeader(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t dataBytes) {
  const uint32_t blockAlign = channels * bits / 8;
  Bytes header;
  PutTag(header, "RIFF");
  PutLe32(header, 36 + dataBytes);
  PutTag(header, "WAVE");
  PutTag(header, "fmt ");
  PutLe32(header, 16);
  PutLe16(header, 1);  // PCM
  PutLe16(header, channels);
  PutLe32(header, rate);
  PutLe32(header, rate * blockAlign);
  PutLe16(header, blockAlign);
  PutLe16(header, bits);
  PutTag(header, "data");
  PutLe32(header, dataBytes);
  return header;
}

// 8-bit unsigned mono samples: two tones, one slowly bending, and a little noise.
Bytes Samples8(uint32_t frames, uint64_t seed) {
  Random random(seed);
  Bytes samples;
  uint32_t a = 0, b = 0, c = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    c += 3;
    a += 700 + static_cast<uint32_t>(Wave(c) / 256 + 128);
    b += 2300;
    const int32_t v = 128 + Wave(a) * 90 / 32768 + Wave(b) * 20 / 32768 + random.Noise(1);
    samples.push_back(Clamp8(v));
  }
  return samples;
}

// 16-bit signed little-endian stereo samples: the right channel follows the left in part.
Bytes Samples16(uint32_t frames, uint64_t seed) {
  Random random(seed);
  Bytes samples;
  uint32_t a = 0, b = 0, c = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    a += 60;
    b += 250;
    c += 90;
    const int32_t left = Wave(a) * 20000 / 32768 + Wave(b) * 3000 / 32768 + random.Noise(3);
    const int32_t right = Wave(c) * 12000 / 32768 + left / 4 + random.Noise(3);
    PutLe16(samples, static_cast<uint16_t>(static_cast<int16_t>(left)));
    PutLe16(samples, static_cast<uint16_t>(static_cast<int16_t>(right)));
  }
  return samples;
}

Bytes BmpHeader(uint32_t width, uint32_t height, uint32_t bits, uint32_t paletteBytes,
                uint32_t pixelBytes) {
  const uint32_t offset = 14 + 40 + paletteBytes;
  Bytes header;
  header.push_back('B');
  header.push_back('M');
  PutLe32(header, offset + pixelBytes);
  PutLe32(header, 0);
  PutLe32(header, offset);
  PutLe32(header, 40);
  PutLe32(header, width);
  PutLe32(header, height);
  PutLe16(header, 1);
  PutLe16(header, bits);
  PutLe32(header, 0);  // no compression
  PutLe32(header, pixelBytes);
  PutLe32(header, 2835);
  PutLe32(header, 2835);
  PutLe32(header, bits == 8 ? 256 : 0);
  PutLe32(header, 0);
  return header;
}

// Rows bottom-up, each padded to a multiple of four bytes.
uint32_t RowBytes(uint32_t width, uint32_t bytesPerPixel) {
  return (width * bytesPerPixel + 3) / 4 * 4;
}

// A palette picture: rings around a centre, flat rectangles and a band of noise.
Bytes Bmp8(uint64_t seed) {
  constexpr uint32_t kWidth = 317, kHeight = 200;
  Random random(seed);
  const uint32_t row = RowBytes(kWidth, 1);
  Bytes pixels;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < row; ++x) {
      uint8_t p = 0;
      if (x < kWidth) {
        const int32_t dx = static_cast<int32_t>(x) - 150;
        const int32_t dy = static_cast<int32_t>(y) - 90;
        p = static_cast<uint8_t>((dx * dx + dy * dy) >> 5);
        if (x > 200 && x < 290 && y > 20 && y < 80) p = 17;
        if (x > 30 && x < 100 && y > 120 && y < 180) p = 200;
        if (y >= 150 && y < 160) p = static_cast<uint8_t>(random.Next() >> 56);
      }
      pixels.push_back(p);
    }
  }
  Bytes palette;
  for (uint32_t i = 0; i < 256; ++i) {
    palette.push_back(static_cast<uint8_t>(i));
    palette.push_back(static_cast<uint8_t>(255 - i));
    palette.push_back(static_cast<uint8_t>(i / 2 + 64));
    palette.push_back(0);
  }
  Bytes file = BmpHeader(kWidth, kHeight, 8, static_cast<uint32_t>(palette.size()),
                         static_cast<uint32_t>(pixels.size()));
  Append(file, palette);
  Append(file, pixels);
  return file;
}

// Blue, green and red in smooth gradients with a little noise.
Bytes Pixels24(uint32_t width, uint32_t height, uint64_t seed) {
  Random random(seed);
  const uint32_t row = RowBytes(width, 3);
  Bytes pixels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      pixels.push_back(Clamp8(128 + Wave(x * 400 + y * 300) / 300 + random.Noise(2)));
      pixels.push_back(Clamp8(static_cast<int32_t>(y * 255 / height) + random.Noise(2)));
      pixels.push_back(Clamp8(static_cast<int32_t>(x * 255 / width) + random.Noise(2)));
    }
    pixels.insert(pixels.end(), row - width * 3, 0);
  }
  return pixels;
}

Bytes Bmp24(uint64_t seed) {
  constexpr uint32_t kWidth = 241, kHeight = 160;
  const Bytes pixels = Pixels24(kWidth, kHeight, seed);
  Bytes file = BmpHeader(kWidth, kHeight, 24, 0, static_cast<uint32_t>(pixels.size()));
  Append(file, pixels);
  return file;
}

// Stretches of text and of sample data in turn, as a document with embedded sound and
// pictures: the multimedia analysis switches modes inside this file.
Bytes Mixed() {
  Bytes bytes;
  Append(bytes, Prose(40000, 31));
  Append(bytes, Samples16(15000, 32));
  Append(bytes, Prose(20000, 33));
  Append(bytes, Pixels24(200, 90, 34));
  Append(bytes, RandomBytes(8000, 35));
  Append(bytes, LongRuns(10000, 36));
  Append(bytes, Samples8(30000, 37));
  Append(bytes, Prose(30000, 38));
  return bytes;
}

// One stretch of 63000 bytes three times, with a few bytes changed each time: matches
// reach almost across the whole window, and the window wraps several times.
Bytes FarRepeats() {
  Bytes stretch = RandomBytes(20000, 41);
  Append(stretch, Prose(43000, 42));
  Random random(43);
  Bytes bytes;
  for (int copy = 0; copy < 3; ++copy) {
    Bytes changed = stretch;
    for (size_t i = random.Below(997); i < changed.size(); i += 500 + random.Below(997)) {
      changed[i] = static_cast<uint8_t>(changed[i] ^ (1u + random.Below(255)));
    }
    Append(bytes, changed);
  }
  return bytes;
}

}  // namespace

std::vector<GeneratedInput> GeneratedInputs() {
  std::vector<GeneratedInput> inputs;
  inputs.push_back({"prose99.txt", Prose(99, 1)});     // stored whatever the method
  inputs.push_back({"prose100.txt", Prose(100, 2)});   // the smallest file a method codes
  inputs.push_back({"all_values.bin", AllValues()});
  inputs.push_back({"long_runs.bin", LongRuns(300000, 3)});
  inputs.push_back({"random.bin", RandomBytes(200000, 4)});
  inputs.push_back({"prose65000.txt", Prose(65000, 5)});  // exactly one full stream buffer
  {
    const Bytes samples = Samples8(120000, 6);
    Bytes wav = WavHeader(1, 11025, 8, static_cast<uint32_t>(samples.size()));
    Append(wav, samples);
    inputs.push_back({"mono8.wav", wav});
  }
  {
    const Bytes samples = Samples16(60000, 7);
    Bytes wav = WavHeader(2, 22050, 16, static_cast<uint32_t>(samples.size()));
    Append(wav, samples);
    inputs.push_back({"stereo16.wav", wav});
  }
  inputs.push_back({"palette8.bmp", Bmp8(8)});
  inputs.push_back({"colour24.bmp", Bmp24(9)});
  inputs.push_back({"mixed.bin", Mixed()});
  inputs.push_back({"far_repeats.bin", FarRepeats()});
  return inputs;
}

}  // namespace kavsol::golden
