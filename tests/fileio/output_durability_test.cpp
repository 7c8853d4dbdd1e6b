// When a finished output is flushed to the disk: before the run deletes a file it replaces
// (its input under p and u, or an existing destination), and only then.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/program_on_fake.h"

namespace kavsol {
namespace {

using test::RunOnFake;

struct Case {
  const char* name;
  std::vector<Text> arguments;
  bool destinationThere;  // PICT.SOL exists before the run (and the question gets "y")
  bool inputDeleted;
};

class OutputDurability : public ::testing::TestWithParam<Case> {};

// The index of the first call starting with `prefix`, or the log's size.
size_t FirstCall(const std::vector<std::string>& log, const std::string& prefix) {
  const auto at = std::find_if(log.begin(), log.end(),
                               [&](const std::string& call) { return call.starts_with(prefix); });
  return static_cast<size_t>(at - log.begin());
}

TEST_P(OutputDurability, TheOutputReachesTheDiskBeforeAnythingItReplacesGoes) {
  const Case& c = GetParam();
  FakePlatform fake;
  fake.AddDirectory("C:\\WORK");
  fake.ChangeDirectory("C:\\WORK");
  fake.AddFile("C:\\WORK\\PICT.BMP", std::string(3000, 'p'));
  if (c.destinationThere) {
    fake.AddFile("C:\\WORK\\PICT.SOL", "old archive");
    fake.QueueKeys("y");
  }
  ASSERT_EQ(RunOnFake(fake, c.arguments), 1) << fake.TranscriptUtf8();
  EXPECT_NE(fake.FileBytes("C:\\WORK\\PICT.SOL"), "old archive");
  EXPECT_EQ(fake.HasFile("C:\\WORK\\PICT.BMP"), !c.inputDeleted);

  const std::vector<std::string>& log = fake.CallLog();
  const size_t sync = FirstCall(log, "SyncFile ");
  const size_t syncDirectory = FirstCall(log, "SyncDirectory ");
  const size_t deleteInput = FirstCall(log, "DeleteFile C:\\WORK\\PICT.BMP");
  const size_t deleteDestination = FirstCall(log, "DeleteFile C:\\WORK\\PICT.SOL");
  const size_t rename = FirstCall(log, "RenameFile ");
  ASSERT_LT(rename, log.size());
  // An existing destination is replaced by the rename itself, never deleted first.
  EXPECT_EQ(deleteDestination, log.size());
  if (c.inputDeleted) {
    EXPECT_LT(sync, rename);
    EXPECT_LT(rename, syncDirectory);
    EXPECT_LT(syncDirectory, deleteInput);
  } else if (c.destinationThere) {
    EXPECT_LT(sync, rename);
    EXPECT_EQ(syncDirectory, log.size());
  } else {
    EXPECT_EQ(sync, log.size()) << "a new file replacing nothing is not waited for";
    EXPECT_EQ(syncDirectory, log.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OutputDurability,
    ::testing::Values(Case{"NewArchive", {"a", "-mh", "pict.bmp"}, false, false},
                      Case{"ReplacedArchive", {"a", "-mh", "pict.bmp"}, true, false},
                      Case{"MovedIntoArchive", {"p", "-mh", "pict.bmp"}, false, true},
                      Case{"MovedOverArchive", {"p", "-mh", "pict.bmp"}, true, true}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kavsol
