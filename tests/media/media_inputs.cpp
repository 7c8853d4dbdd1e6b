// The media the multimedia tests run on.
#include "media_inputs.h"

#include <utility>

#include "support/temp_dir.h"

namespace kavsol::media {

namespace {

// An empty whyNot marks the media as present; the other helpers test it before they touch the
// bytes.
ToolMedia Made(Bytes bytes) { return ToolMedia{std::move(bytes), ""}; }

// The samples of a WAV file made by a tool, or why there are none.
ToolMedia SamplesOf(const ToolMedia& wav) {
  // A failure is handed on unchanged, so the test can report the tool's own reason, and no header
  // is read from missing bytes. Otherwise the result is the dataBytes bytes from dataOffset on,
  // without the header.
  if (!wav.whyNot.empty()) return wav;
  const WavInfo info = ReadWavInfo(wav.bytes);
  const auto begin = wav.bytes.begin() + static_cast<std::ptrdiff_t>(info.dataOffset);
  return Made(Bytes(begin, begin + static_cast<std::ptrdiff_t>(info.dataBytes)));
}

// The corpus's prose in stretches between the samples.
ToolMedia WithText(const ToolMedia& samples) {
  // Either source may be missing. The samples are checked first, so their reason is the one given
  // when both are.
  if (!samples.whyNot.empty()) return samples;
  const ToolMedia text = CorpusFile("canterbury", "alice29.txt");
  if (!text.whyNot.empty()) return text;
  return Made(TextAndSamples(text.bytes, samples.bytes));
}

}  // namespace

// A missing file is no error here: the result has no bytes and a reason that names the path.
// KAVSOL_CORPUS_DIR has to be a string set by the build.
ToolMedia CorpusFile(const std::string& group, const std::string& name) {
  const std::string path = std::string(KAVSOL_CORPUS_DIR) + "/" + group + "/" + name;
  if (!test::PathExists(path)) return ToolMedia{{}, "the corpus file " + path + " is not there"};
  const std::string contents = test::ReadFileBytes(path);
  return Made(Bytes(contents.begin(), contents.end()));
}

const std::vector<MediaInput>& MediaInputs() {
  using Dir = const std::string&;
  // Built once, on the first call, and kept to the end of the program. Each entry holds a
  // function, so listing the inputs runs no tool and reads no file; the work is done when a maker
  // is called with a directory. The makers that need no tool ignore that directory.
  static const std::vector<MediaInput> inputs = {
      // Our own, always there.
      {"Sweep8BitMono", "sweep8m.wav", [](Dir) { return Made(Sweep8BitMonoWav()); }},
      {"Sweep16BitMono", "sweep16m.wav", [](Dir) { return Made(Sweep16BitMonoWav()); }},
      {"Sweep16BitStereo", "sweep16s.wav", [](Dir) { return Made(Sweep16BitStereoWav()); }},
      {"Shapes8BitPalette", "shapes8.bmp", [](Dir) { return Made(Shapes8BitBmp()); }},
      {"Shapes24Bit", "shapes24.bmp", [](Dir) { return Made(Shapes24BitBmp()); }},
      // Made by the system's tools when they are installed.
      {"Speech8BitMono", "speech8m.wav", [](Dir dir) { return SpeechWav(dir, {11025, 8, 1}); }},
      {"Speech16BitMono", "speech16.wav", [](Dir dir) { return SpeechWav(dir, {11025, 16, 1}); }},
      {"Speech16BitStereo", "speechst.wav", [](Dir dir) { return SpeechWav(dir, {11025, 16, 2}); }},
      {"SoxSynth16BitStereo", "synth16s.wav",
       [](Dir dir) { return SoxSynthWav(dir, {22050, 16, 2}); }},
      {"Plasma8BitPalette", "plasma8.bmp", [](Dir dir) { return ConvertBmp(dir, 8); }},
      {"Plasma24Bit", "plasma24.bmp", [](Dir dir) { return ConvertBmp(dir, 24); }},
      // The corpus.
      {"CorpusPtt5", "ptt5", [](Dir) { return CorpusFile("canterbury", "ptt5"); }},
      {"CorpusKennedyXls", "kennedy.xls",
       [](Dir) { return CorpusFile("canterbury", "kennedy.xls"); }},
      // Text alternating with sample data.
      {"TextAndSound", "textsnd.bin",
       [](Dir) { return WithText(Made(PayloadOf(Sweep8BitMonoWav()))); }},
      {"TextAndPixels", "textpix.bin",
       [](Dir) { return WithText(Made(PayloadOf(Shapes24BitBmp()))); }},
      {"TextAndSpeech", "textspch.bin",
       [](Dir dir) { return WithText(SamplesOf(SpeechWav(dir, {11025, 8, 1}))); }},
  };
  return inputs;
}

// Compares whole labels and gives nullptr for an unknown one. The pointer leads into the static
// list, so it stays valid and the caller must not delete it.
const MediaInput* FindMediaInput(const std::string& label) {
  for (const MediaInput& input : MediaInputs()) {
    if (input.label == label) return &input;
  }
  return nullptr;
}

}  // namespace kavsol::media
