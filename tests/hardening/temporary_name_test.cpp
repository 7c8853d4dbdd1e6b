// A file that carries the temporary name itself, as the source of a or as the archive of x
// and u restored into its own directory: the run must never create its temporary file over
// the file it reads (that would empty it, and the rename at the end would take its name).
// The file read is held by the run itself, so the run takes the next temporary name and
// does its work; the file it read stays as it was (p and u remove it only once done).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>

#include "hardening_support.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

constexpr char kTemporary[] = "kavp$$$.$$$";

// Long enough that the methods read it again from the file after the first block.
std::string LongText() {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += std::to_string(i * 7919 % 100003) + "\n";
  return text;
}

struct TemporaryCase {
  const char* name;
  std::string command;
  bool readOnly;
};

void PrintTo(const TemporaryCase& c, std::ostream* os) { *os << c.name; }

class FileNamedLikeTheTemporaryFile : public ::testing::TestWithParam<TemporaryCase> {};

TEST_P(FileNamedLikeTheTemporaryFile, IsNeverEmptiedByItsOwnRun) {
  const TemporaryCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Path(kTemporary);
  const std::string text = LongText();
  std::string kept;
  ChildOptions options;
  options.cwd = dir.path();
  if (c.command == "a" || c.command == "p") {
    WriteFileBytes(path, text);
    kept = text;
  } else {
    // The archive is made under another name and then takes the temporary name.
    WriteFileBytes(dir.Path("data.txt"), text);
    ASSERT_EQ(RunChild({"a", "data.txt", kTemporary}, options).exitCode, 1);
    std::remove(dir.Path("data.txt").c_str());
    kept = ReadFileBytes(path);
  }
  if (c.readOnly) {
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  }

  const std::vector<std::string> args =
      c.command == "a" || c.command == "p"
          ? std::vector<std::string>{c.command, kTemporary, "made.sol"}
          : std::vector<std::string>{c.command, kTemporary, "."};
  const ChildRun run = RunChild(args, options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_EQ(run.out.find("Error:"), std::string::npos) << run.out;
  EXPECT_FALSE(PathExists(dir.Path("kavp$$$.$01"))) << "the temporary file was left";
  const bool removes = c.command == "p" || c.command == "u";
  if (removes) {
    EXPECT_FALSE(PathExists(path)) << run.out;
  } else {
    ASSERT_TRUE(PathExists(path)) << "the file read lost its name\n" << run.out;
    EXPECT_TRUE(ReadFileBytes(path) == kept) << "the file read was changed\n" << run.out;
  }
  if (c.command == "a" || c.command == "p") {
    ASSERT_TRUE(PathExists(dir.Path("made.sol"))) << run.out;
    TempDir out;
    ChildOptions check;
    check.cwd = out.path();
    ASSERT_EQ(RunChild({"x", dir.Path("made.sol"), out.path()}, check).exitCode, 1);
    EXPECT_TRUE(ReadFileBytes(out.Path(kTemporary)) == text) << "the archive is not the file's";
  } else {
    EXPECT_TRUE(ReadFileBytes(dir.Path("data.txt")) == text) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(SourceOrArchive, FileNamedLikeTheTemporaryFile,
                         ::testing::Values(TemporaryCase{"source_of_a", "a", false},
                                           TemporaryCase{"read_only_source_of_a", "a", true},
                                           TemporaryCase{"archive_of_x", "x", false},
                                           TemporaryCase{"read_only_archive_of_x", "x", true},
                                           TemporaryCase{"archive_of_u", "u", false},
                                           TemporaryCase{"source_of_p", "p", false}),
                         [](const ::testing::TestParamInfo<TemporaryCase>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
}  // namespace kavsol::test
