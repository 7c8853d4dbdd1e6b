// The media the multimedia tests run on: sound and pictures of our own, the same kinds made
// by the system's tools when they are installed, two corpus files of sample-like data, and
// files alternating text with sample data.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "media_tools.h"

namespace kavsol::media {

struct MediaInput {
  std::string label;     // names the test case
  std::string fileName;  // 8.3, so that the archive header holds it whole
  // Makes the file's bytes, in `dir` when a tool writes it; or says why it cannot.
  std::function<ToolMedia(const std::string& dir)> make;
};

const std::vector<MediaInput>& MediaInputs();
// The input of that label, or null.
const MediaInput* FindMediaInput(const std::string& label);

// The corpus file `name` of `group` ("canterbury"), or why it is not there.
ToolMedia CorpusFile(const std::string& group, const std::string& name);

}  // namespace kavsol::media
