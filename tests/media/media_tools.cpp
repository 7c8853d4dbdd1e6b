// Media made by the system's tools, and the checks of what they made.
#include "media_tools.h"

#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::media {

namespace {

using test::RunCommand;
using test::RunOptions;
using test::RunResult;

// Does no bounds check: callers make sure that at + bytes lies within b. The low byte comes first,
// so 22 56 00 00 (hex) reads as 0x5622, which is 22050. Each byte is widened to unsigned before
// the shift, because a top byte of 0x80 or more would overflow a signed int.
uint32_t Little(const Bytes& b, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return value;
}

// Unlike Little, this checks the bounds itself, so a tag cut off by the end of the file simply
// does not match.
bool Tag(const Bytes& b, size_t at, const char* tag) {
  for (size_t i = 0; i < 4; ++i) {
    if (at + i >= b.size() || b[at + i] != static_cast<uint8_t>(tag[i])) return false;
  }
  return true;
}

// Whether `tool` can be started at all (a shell's "command not found" is exit code 127).
bool Present(const std::string& tool) {
  RunOptions options;
  options.timeoutMs = 20000;
  // "command -v" is built into the shell, hence the detour through sh. The name is pasted in
  // unquoted, so pass plain program names only.
  return RunCommand({"sh", "-c", "command -v " + tool + " >/dev/null"}, options).exitCode == 0;
}

// Runs a tool in `dir`; an empty text when it ran and exited 0, else what went wrong.
std::string RunTool(const std::string& dir, const std::vector<std::string>& argv) {
  RunOptions options;
  options.cwd = dir;
  options.timeoutMs = 60000;
  const RunResult run = RunCommand(argv, options);
  if (run.exitCode == 0) return "";
  std::string command;
  for (const std::string& arg : argv) command += (command.empty() ? "" : " ") + arg;
  // The start of the error output is enough here, as this text ends up in the test's skip message.
  return command + " failed (exit " + std::to_string(run.exitCode) + "): " +
         run.err.substr(0, 300);
}

std::string Describe(const SoundFormat& f) {
  return std::to_string(f.bits) + "-bit " + (f.channels == 1 ? "mono" : "stereo") + " at " +
         std::to_string(f.rate) + " Hz";
}

// The WAV file `name` in `dir` when it is PCM of exactly `format`.
ToolMedia CheckedWav(const std::string& dir, const std::string& name, const SoundFormat& format) {
  ToolMedia media;
  const std::string path = dir + "/" + name;
  if (!test::PathExists(path)) {
    media.whyNot = "the tool wrote no " + name;
    return media;
  }
  const std::string contents = test::ReadFileBytes(path);
  media.bytes.assign(contents.begin(), contents.end());
  const WavInfo info = ReadWavInfo(media.bytes);
  // ReadWavInfo has already refused anything but PCM, so only the three format fields are left to
  // compare.
  if (!info.valid || info.bits != format.bits || info.channels != format.channels ||
      info.rate != format.rate) {
    media.whyNot = name + " is not PCM WAV of " + Describe(format);
    // Keeps the rule of ToolMedia that a result holds either bytes or a reason, not both.
    media.bytes.clear();
  }
  return media;
}

}  // namespace

// Walks the RIFF chunks instead of assuming a 44-byte header, since tools may put other chunks
// before the samples. Each early return leaves valid false, though other fields may already be
// filled in.
WavInfo ReadWavInfo(const Bytes& file) {
  WavInfo info;
  if (file.size() < 12 || !Tag(file, 0, "RIFF") || !Tag(file, 8, "WAVE")) return info;
  bool format = false;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const size_t size = Little(file, at + 4, 4);
    const size_t body = at + 8;
    // A "fmt " chunk that is too short or cut off is stepped over like an unknown one, and format
    // then stays false.
    if (Tag(file, at, "fmt ") && size >= 16 && body + 16 <= file.size()) {
      const uint32_t tag = Little(file, body, 2);
      if (tag != 1) return info;  // PCM only
      info.channels = static_cast<uint16_t>(Little(file, body + 2, 2));
      info.rate = Little(file, body + 4, 4);
      info.bits = static_cast<uint16_t>(Little(file, body + 14, 2));
      format = true;
    } else if (Tag(file, at, "data")) {
      info.dataOffset = body;
      info.dataBytes = size;
      // A tool writing to a pipe may leave the size open; it then runs to the end.
      if (body + size > file.size()) info.dataBytes = file.size() - body;
      // The walk ends at the first data chunk, so the format must have come before it.
      info.valid = format && info.channels > 0 && info.dataBytes > 0;
      return info;
    }
    // Chunks start at even offsets and the pad byte is not counted in size: a 5-byte body at 44
    // puts the next chunk at 50.
    at = body + size + size % 2;
  }
  return info;
}

// The fields may be filled in even when the file is refused, so check valid before using them.
BmpInfo ReadBmpInfo(const Bytes& file) {
  BmpInfo info;
  // 54 bytes are the 14-byte file header and a 40-byte info header, which covers every field read
  // below.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return info;
  if (Little(file, 2, 4) != file.size()) return info;
  const uint32_t headerSize = Little(file, 14, 4);
  info.width = static_cast<int32_t>(Little(file, 18, 4));
  info.height = static_cast<int32_t>(Little(file, 22, 4));
  info.bits = static_cast<uint16_t>(Little(file, 28, 2));
  const uint32_t compression = Little(file, 30, 4);
  info.pixelOffset = Little(file, 10, 4);
  if (headerSize < 40 || info.width <= 0 || info.height == 0 || compression != 0 ||
      Little(file, 26, 2) != 1) {
    return info;
  }
  // A negative height marks rows stored top-down.
  const int64_t height = info.height;
  // The height was widened to 64 bits first, so that negating the lowest 32-bit value cannot
  // overflow.
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  // Rows are padded to whole 32-bit words: 256 pixels of 24 bits give (6144 + 31) / 32 * 4 = 768
  // bytes, and 5 pixels give 16 rather than 15.
  const uint64_t stride = (static_cast<uint64_t>(info.width) * info.bits + 31) / 32 * 4;
  info.valid = (info.bits == 8 || info.bits == 24) && info.pixelOffset >= 14 + headerSize &&
               info.pixelOffset + stride * rows <= file.size();
  return info;
}

ToolMedia SpeechWav(const std::string& dir, const SoundFormat& format) {
  ToolMedia media;
  for (const char* tool : {"espeak-ng", "sox"}) {
    if (!Present(tool)) {
      media.whyNot = std::string(tool) + " is not installed (Debian package " + tool + ")";
      return media;
    }
  }
  // RunTool starts the tool in dir, so the bare file names here and in the sox call below mean the
  // same directory.
  if (std::string error = RunTool(dir, {"espeak-ng", "-w", "spoken.wav",
                                        "Every sample of a sound differs only a little from the "
                                        "one before it, so most differences are small numbers."});
      !error.empty()) {
    media.whyNot = error;
    return media;
  }
  // Repeatable dither; the second channel of stereo is the first at a lower level.
  std::vector<std::string> sox = {"sox", "-R", "spoken.wav", "-r", std::to_string(format.rate),
                                  "-b", std::to_string(format.bits), "speech.wav"};
  // sox takes its effects after the output file. remix has one argument per output channel, so
  // their number sets the channel count.
  if (format.channels == 2) {
    sox.insert(sox.end(), {"remix", "1", "1v0.6"});
  } else {
    sox.insert(sox.end(), {"remix", "1"});
  }
  if (std::string error = RunTool(dir, sox); !error.empty()) {
    media.whyNot = error;
    return media;
  }
  return CheckedWav(dir, "speech.wav", format);
}

ToolMedia SoxSynthWav(const std::string& dir, const SoundFormat& format) {
  ToolMedia media;
  if (!Present("sox")) {
    media.whyNot = "sox is not installed (Debian package sox)";
    return media;
  }
  // -n stands for an empty input, and the options after it describe synth.wav. Three seconds at
  // 22050 Hz, 8 bits, mono make 66150 bytes of samples, above the 50000 the round trip test asks
  // for.
  if (std::string error = RunTool(dir, {"sox", "-R", "-n", "-r", std::to_string(format.rate), "-b",
                                        std::to_string(format.bits), "-c",
                                        std::to_string(format.channels), "synth.wav", "synth", "3",
                                        "sine", "200-1800", "gain", "-6"});
      !error.empty()) {
    media.whyNot = error;
    return media;
  }
  return CheckedWav(dir, "synth.wav", format);
}

// A zero exit code is not taken as proof: the file must exist, parse as a BMP and have the depth
// asked for.
ToolMedia ConvertBmp(const std::string& dir, uint16_t bits) {
  ToolMedia media;
  if (!Present("convert")) {
    media.whyNot = "convert is not installed (Debian package imagemagick)";
    return media;
  }
  const bool palette = bits == 8;
  // The fixed seed makes the random plasma repeatable. It has to precede plasma:fractal, which is
  // rendered as soon as it is read.
  std::vector<std::string> argv = {"convert", "-seed", "7", "-size",
                                   palette ? "320x240" : "256x192", "plasma:fractal",
                                   "-compress", "none"};
  if (palette) {
    argv.insert(argv.end(), {"-type", "palette", "-colors", "256"});
  } else {
    argv.insert(argv.end(), {"-type", "truecolor"});
  }
  // The BMP3: prefix asks for the version 3 header, which has no alpha or colour space fields.
  argv.push_back("BMP3:plasma.bmp");
  if (std::string error = RunTool(dir, argv); !error.empty()) {
    media.whyNot = error + " (is it the real ImageMagick? Debian package imagemagick)";
    return media;
  }
  const std::string path = dir + "/plasma.bmp";
  if (!test::PathExists(path)) {
    media.whyNot = "convert wrote no BMP file: it is not a working ImageMagick "
                   "(Debian package imagemagick)";
    return media;
  }
  const std::string contents = test::ReadFileBytes(path);
  media.bytes.assign(contents.begin(), contents.end());
  const BmpInfo info = ReadBmpInfo(media.bytes);
  // ReadBmpInfo accepts both 8 and 24 bits, so the depth still has to be compared with the one
  // requested.
  if (!info.valid || info.bits != bits) {
    media.whyNot = "convert did not write an uncompressed " + std::to_string(bits) +
                   "-bit BMP: it is not a working ImageMagick (Debian package imagemagick)";
    media.bytes.clear();
  }
  return media;
}

}  // namespace kavsol::media
