// Round trips of the multimedia methods (and of the default strength, for comparison) on
// real media: each archive restores its file byte for byte with "Ok".
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../lzbah/lzbah_runs.h"
#include "media_inputs.h"

namespace kavsol {
namespace {

using namespace test;
using media::MediaInput;
using media::MediaInputs;
using media::ToolMedia;

struct Method {
  const char* letter;
  uint16_t code;  // the header's method code
};
constexpr Method kMethods[] = {{"m", 3}, {"m1", 4}, {"m2", 5}, {"m3", 6}, {"m4", 7}, {"b", 3}};

// One method's archive of the file and its restoration.
struct Trip {
  RunResult packed;
  Bytes archive;
  RunResult restored;
  Bytes restoredBytes;
};

// Archive and restored file go to a directory of the method's own, so that runs side by
// side never share the directory of their temporary file.
Trip RunTrip(const TempDir& dir, const std::string& fileName, const std::string& letter) {
  Trip trip;
  const std::string own = "m" + letter;
  std::filesystem::create_directories(dir.Path(own + "/out"));
  const std::string archive = own + "/a.sol";
  trip.packed = RunIn(dir, {"a", "-m" + letter, fileName, archive});
  trip.archive = ReadBytes(dir.Path(archive));
  trip.restored = RunIn(dir, {"x", archive, own + "/out"});
  const std::string restored = dir.Path(own + "/out/" + fileName);
  if (PathExists(restored)) trip.restoredBytes = ReadBytes(restored);
  return trip;
}

class MediaRoundTrip : public ::testing::TestWithParam<size_t> {};

TEST_P(MediaRoundTrip, EveryMultimediaMethodRestoresTheFile) {
  KAVSOL_REQUIRE_PROGRAM();
  const MediaInput& input = MediaInputs()[GetParam()];
  TempDir dir;
  std::filesystem::create_directory(dir.Path("made"));
  const ToolMedia made = input.make(dir.Path("made"));
  if (!made.whyNot.empty()) GTEST_SKIP() << made.whyNot;
  ASSERT_GE(made.bytes.size(), 50000u);
  WriteBytes(dir.Path(input.fileName), made.bytes);

  // The methods run side by side, each on its own archive and output directory.
  std::vector<Trip> trips(std::size(kMethods));
  std::vector<std::thread> workers;
  for (size_t m = 0; m < trips.size(); ++m) {
    workers.emplace_back([&, m] { trips[m] = RunTrip(dir, input.fileName, kMethods[m].letter); });
  }
  for (std::thread& worker : workers) worker.join();

  for (size_t m = 0; m < trips.size(); ++m) {
    const Trip& trip = trips[m];
    SCOPED_TRACE(std::string("-m") + kMethods[m].letter);
    EXPECT_EQ(trip.packed.exitCode, 1) << trip.packed.out << trip.packed.err;
    ASSERT_GE(trip.archive.size(), 43u);
    EXPECT_EQ(Field(trip.archive, 14, 2), kMethods[m].code);
    EXPECT_EQ(Field(trip.archive, 22, 4), made.bytes.size());
    EXPECT_EQ(trip.restored.exitCode, 1) << trip.restored.out << trip.restored.err;
    EXPECT_TRUE(ShowsResult(trip.restored, "Ok")) << trip.restored.out;
    EXPECT_TRUE(trip.restoredBytes == made.bytes) << "the restored file differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Media, MediaRoundTrip, ::testing::Range<size_t>(0, MediaInputs().size()),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           return MediaInputs()[p.param].label;
                         });

}  // namespace
}  // namespace kavsol
