// Archives whose stored name tries to lead out of the destination, or holds what no file
// name may: the real binary restores them inside the destination under their last
// component, or refuses them with the damaged-header message and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

constexpr char kData[] = "the restored bytes of a hostile archive\n";

struct NameCase {
  const char* label;
  std::string field;     // the 12-byte Name field before padding
  std::string restored;  // the host name it restores to, "" when refused
};

std::vector<NameCase> NameCases() {
  using namespace std::string_literals;
  return {
      {"parent then name", "..\\X", "x"},
      {"parent alone", "..", ""},
      {"parent with a slash", "../X", "x"},
      {"absolute path", "/ETC/X", "x"},
      {"drive and name", "C:X", "x"},
      {"drive root", "C:\\", ""},
      {"directory and name", "A\\B", "b"},
      {"name then parent", "A/..", ""},
      {"current directory", ".", ""},
      {"blank name", "", ""},
      {"ends in a separator", "X\\", ""},
      {"ends in a colon", "X:", ""},
      {"control character",
       "A\x01"
       "B",
       ""},
      {"escape sequence", "\x1b[2J", ""},
      {"delete character", "A\x7f", ""},
      {"NUL inside", "A\0B"s, ""},
      {"NUL first", "\0X"s, ""},
      {"code page 866 letters", "\x8f\xe0\xa8.TXT", "\xd0\xbf\xd1\x80\xd0\xb8.txt"},
      {"wildcards", "A*?.B", "a*?.b"},
      {"three dots", "...", "..."},
      {"the temporary name", "KAVP$$$.$$$", "kavp$$$.$$$"},
      {"parent and the temporary name", "..\\KAVP$$$.$$$", "kavp$$$.$"},
  };
}

class HostileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostileName, RestoresInsideTheDestinationOrIsRefused) {
  const NameCase& c = GetParam();
  TempDir dir;
  const std::string work = dir.Path("work");
  std::filesystem::create_directories(work + "/out/deeper");
  const std::string data = kData;
  const std::string archive =
      BuildArchive(1, data, Register(data), static_cast<int32_t>(data.size()), c.field);
  WriteFileBytes(work + "/hostile.sol", archive);
  const bool etcHadX = PathExists("/etc/x") || PathExists("/ETC/X");

  for (const char* command : {"x", "u"}) {
    ChildOptions options;
    options.cwd = work;
    // The destination lies two levels down, so that ".." would still land inside the tree.
    const ChildRun run = RunChild({command, "hostile.sol", "out/deeper"}, options);
    const std::string where = std::string(c.label) + " (" + command + ")";
    EXPECT_FALSE(run.timedOut) << where;
    EXPECT_EQ(run.exitCode, 1) << where << "\n" << run.out << run.err;
    EXPECT_EQ(run.err, "") << where;

    std::vector<std::string> expected = {"out", "out/deeper"};
    if (c.restored.empty()) {
      EXPECT_EQ(ClassifyTranscript(run.out), Outcome::kHeaderDamaged) << where << "\n" << run.out;
      expected.push_back("hostile.sol");
    } else {
      EXPECT_EQ(ClassifyTranscript(run.out), Outcome::kOk) << where << "\n" << run.out;
      expected.push_back("out/deeper/" + c.restored);
      if (std::string(command) == "x") expected.push_back("hostile.sol");
      EXPECT_EQ(ReadFileBytes(work + "/out/deeper/" + c.restored), data) << where;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(HostTree(work), expected) << where << "\n" << run.out;
    EXPECT_TRUE(HostTree(dir.path()).size() == HostTree(work).size() + 1) << where;
    if (!etcHadX) {
      EXPECT_FALSE(PathExists("/etc/x") || PathExists("/ETC/X")) << where;
    }
    // Back to the start for the next command.
    std::filesystem::remove_all(work + "/out/deeper");
    std::filesystem::create_directories(work + "/out/deeper");
    WriteFileBytes(work + "/hostile.sol", archive);
  }
}

INSTANTIATE_TEST_SUITE_P(StoredNames, HostileName, ::testing::ValuesIn(NameCases()),
                         [](const ::testing::TestParamInfo<NameCase>& name) {
                           std::string id;
                           for (const char* p = name.param.label; *p != '\0'; ++p) {
                             id += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return id;
                         });

}  // namespace
}  // namespace kavsol::test
