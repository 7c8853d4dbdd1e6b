// Writes the generated media of the multimedia tests into a directory, for the media
// benchmark: tone sweeps as 8-bit mono, 16-bit mono and 16-bit stereo WAV files, a palette
// and a true-colour BMP picture of gradients and shapes, and two files alternating prose
// with sound samples and with pixels.
//
// Usage: media_generator OUTPUT-DIRECTORY TEXT-FILE [SOUND-FILE]
// The prose of the alternating files comes from TEXT-FILE (the tests take the corpus's
// alice29.txt). With SOUND-FILE, a canonical WAV file (44-byte header) such as the speech the
// tests make with espeak-ng and sox, a third one alternates the prose with its samples.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/media/media_samples.h"

namespace {

using kavsol::media::Bytes;

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "media_generator: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

Bytes Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.empty()) std::fprintf(stderr, "media_generator: cannot read %s\n", path);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kavsol::media;
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: media_generator OUTPUT-DIRECTORY TEXT-FILE [SOUND-FILE]\n");
    return 2;
  }
  const Bytes text = Read(argv[2]);
  const Bytes sound = argc == 4 ? Read(argv[3]) : Bytes{};
  if (text.empty() || (argc == 4 && sound.size() <= 44)) return 1;
  const std::string dir = std::string(argv[1]) + "/";
  const bool ok = Write(dir + "sweep8m.wav", Sweep8BitMonoWav()) &&
                  Write(dir + "sweep16m.wav", Sweep16BitMonoWav()) &&
                  Write(dir + "sweep16s.wav", Sweep16BitStereoWav()) &&
                  Write(dir + "shapes8.bmp", Shapes8BitBmp()) &&
                  Write(dir + "shapes24.bmp", Shapes24BitBmp()) &&
                  Write(dir + "textsnd.bin", TextAndSound(text)) &&
                  Write(dir + "textpix.bin", TextAndPixels(text)) &&
                  (sound.empty() ||
                   Write(dir + "textspch.bin", TextAndSamples(text, PayloadOf(sound))));
  return ok ? 0 : 1;
}
