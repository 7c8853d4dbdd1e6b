// What the library tells its caller while it works: the phases of a compression in their
// order, and progress through the input that only grows within a pass and ends at its size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/archive_codec.h"
#include "library_inputs.h"

namespace kavsol::test {
namespace {

class Recorder final : public CoderEvents {
 public:
  void Phase(CoderPhase phase) override {
    events.push_back({phase == CoderPhase::kCoding ? "coding" : "analysing", -1});
  }
  void Progress(int64_t done, int64_t total) override {
    EXPECT_EQ(total, expectedTotal);
    events.push_back({"", done});
  }
  int64_t expectedTotal = 0;
  std::vector<std::pair<std::string, int64_t>> events;
};

// The phases in order, each marked when its progress reached the total; within a pass the
// progress never goes back.
std::vector<std::string> Passes(const Recorder& recorder) {
  std::vector<std::string> passes;
  int64_t last = -1;
  for (const auto& [phase, done] : recorder.events) {
    if (!phase.empty()) {
      if (last == recorder.expectedTotal && !passes.empty()) passes.back() += " to the end";
      passes.push_back(phase);
      last = -1;
      continue;
    }
    EXPECT_FALSE(passes.empty()) << "progress before any phase";
    EXPECT_GE(done, last);
    last = done;
  }
  if (last == recorder.expectedTotal && !passes.empty()) passes.back() += " to the end";
  return passes;
}

TEST(CoderEvents, ACompressionReportsItsPassesAndItsProgress) {
  const std::string text = LibraryInputs()[0].bytes;  // more than two blocks
  struct Case {
    const char* letters;
    std::vector<std::string> passes;
  };
  const Case cases[] = {
      {"B", {"analysing to the end", "coding to the end"}},
      {"M", {"analysing to the end", "coding to the end"}},
      {"H", {"analysing to the end", "coding to the end"}},
      {"A", {"coding to the end"}},
      {"S", {"coding to the end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    MethodChoice choice;
    ASSERT_TRUE(ChooseMethod(c.letters, choice));
    Recorder recorder;
    recorder.expectedTotal = static_cast<int64_t>(text.size());
    std::vector<uint8_t> archive;
    StoredFile file;
    file.Name = "TEXT.TXT";
    ASSERT_EQ(CompressArchive(reinterpret_cast<const uint8_t*>(text.data()), text.size(), choice,
                              file, recorder, archive),
              CoderResult::kOk);
    EXPECT_EQ(Passes(recorder), c.passes);
  }
}

TEST(CoderEvents, ARestorationReportsTheArchiveRead) {
  const std::string text = LibraryInputs()[0].bytes;
  MethodChoice choice;
  StoredFile file;
  file.Name = "TEXT.TXT";
  CoderEvents quiet;
  std::vector<uint8_t> archive;
  ASSERT_EQ(CompressArchive(reinterpret_cast<const uint8_t*>(text.data()), text.size(), choice,
                            file, quiet, archive),
            CoderResult::kOk);
  Recorder recorder;
  recorder.expectedTotal = static_cast<int64_t>(archive.size());
  HeaderFields header;
  std::vector<uint8_t> data;
  ASSERT_EQ(RestoreArchive(archive.data(), archive.size(), recorder, header, data),
            CoderResult::kOk);
  EXPECT_EQ(Passes(recorder), std::vector<std::string>{"coding to the end"});
}

}  // namespace
}  // namespace kavsol::test
