// Round trips through the real program with every LZBAH method letter: the smallest sizes
// the program compresses, runs, every byte value, random data, and a few megabytes of mixed
// data that cross many blocks, analysis points and window wraps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lzbah_runs.h"
#include "test_data.h"

namespace kavsol {
namespace {

using namespace test;

Bytes LongRuns() {
  Bytes bytes;
  for (int i = 0; i < 60; ++i) {
    Append(bytes, Bytes(static_cast<size_t>(1 + (i * 977) % 5000), static_cast<uint8_t>(i * 37)));
    Append(bytes, WordText(static_cast<size_t>(1 + i % 7), static_cast<uint32_t>(i)));
  }
  Append(bytes, Bytes(70000, 0));
  return bytes;
}

Bytes AllByteValues() {
  Bytes bytes;
  for (int round = 0; round < 40; ++round) {
    for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<uint8_t>(round % 2 == 0 ? v : 255 - v));
  }
  return bytes;
}

Bytes MixedMegabytes() {
  Bytes bytes;
  for (int part = 0; part < 12; ++part) {
    switch (part % 4) {
      case 0: Append(bytes, WordText(70000, static_cast<uint32_t>(part))); break;
      case 1: Append(bytes, StereoSamples(50000, part * 77.0)); break;
      case 2: Append(bytes, RandomBytes(30000, static_cast<uint32_t>(part))); break;
      default: Append(bytes, Bytes(20000, static_cast<uint8_t>(part))); break;
    }
  }
  // Repeat the first part far back: matches across the window's wrap.
  const Bytes head(bytes.begin(), bytes.begin() + 300000);
  Append(bytes, head);
  Append(bytes, head);
  return bytes;
}

std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (size_t n : {100, 101, 103, 104}) {
    inputs.emplace_back("text" + std::to_string(n), WordText(n, 5));
    inputs.emplace_back("random" + std::to_string(n), RandomBytes(n, 6));
    inputs.emplace_back("zeros" + std::to_string(n), Bytes(n, 0));
  }
  inputs.emplace_back("long runs", LongRuns());
  inputs.emplace_back("all byte values", AllByteValues());
  inputs.emplace_back("random", RandomBytes(200000, 7));
  inputs.emplace_back("samples", StereoSamples(150000, 0));
  inputs.emplace_back("mixed megabytes", MixedMegabytes());
  return inputs;
}

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, RestoresEveryInput) {
  KAVSOL_REQUIRE_PROGRAM();
  for (const auto& [name, input] : Inputs()) {
    SCOPED_TRACE(name + " -m" + GetParam());
    TempDir dir;
    WriteBytes(dir.Path("data.bin"), input);
    const Bytes archive = Compress(dir, "data.bin", GetParam());
    ASSERT_GE(archive.size(), 43u);
    EXPECT_EQ(Field(archive, 22, 4), input.size());
    EXPECT_GE(Field(archive, 14, 2), 3u);  // never stored: 100 bytes and more
    const RunResult run = Extract(dir, "data.bin.sol");
    EXPECT_TRUE(ShowsResult(run, "Ok")) << run.out;
    EXPECT_TRUE(ReadBytes(dir.Path("out/data.bin")) == input);
  }
}

INSTANTIATE_TEST_SUITE_P(Letters, RoundTrip, ::testing::ValuesIn(LzbahLetters()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace kavsol
