// Real media made by the system's tools for the multimedia tests: speech from espeak-ng
// converted by sox, a sound synthesized by sox, pictures rendered by ImageMagick's convert;
// and the checks that a file made by a tool is the WAV or BMP file asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media_samples.h"

namespace kavsol::media {

// The outcome of making a file with a tool: the file's bytes, or why it could not be made
// (a tool missing, failing, or writing something other than what was asked).
struct ToolMedia {
  Bytes bytes;
  std::string whyNot;  // empty when bytes holds the file
};

// The format a WAV file declares, when it is canonical PCM whose data chunk runs to its end.
struct WavInfo {
  bool valid = false;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  size_t dataOffset = 0;
  size_t dataBytes = 0;
};
WavInfo ReadWavInfo(const Bytes& file);

// The format a BMP file declares, when its header is consistent with its size and its
// pixels are uncompressed.
struct BmpInfo {
  bool valid = false;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  uint32_t pixelOffset = 0;
};
BmpInfo ReadBmpInfo(const Bytes& file);

// Speech spoken by espeak-ng and converted by sox into `format`, in `dir`.
ToolMedia SpeechWav(const std::string& dir, const SoundFormat& format);
// A chord of two sweeping tones synthesized by sox in `format`, in `dir`.
ToolMedia SoxSynthWav(const std::string& dir, const SoundFormat& format);
// A fractal plasma rendered by convert as an uncompressed BMP of `bits` (8 with a palette,
// or 24), in `dir`. The convert found on PATH may be a stand-in that does not render: the
// result is checked to be the BMP asked for.
ToolMedia ConvertBmp(const std::string& dir, uint16_t bits);

}  // namespace kavsol::media
