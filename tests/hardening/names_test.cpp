// The file the user named is the file used, and every name shown is safe to show: the real
// binary on real files, read through its transcript and through a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

std::string Text(const std::string& tag) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += tag + " line " + std::to_string(i % 17) + "\n";
  return text;
}

RunOptions In(const std::string& dir, const std::string& keys = "") {
  RunOptions options;
  options.cwd = dir;
  options.input = keys;
  return options;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The CRC line of a c run: "CRC = XXXXXXXX".
std::string CrcOf(const RunResult& run) {
  const size_t at = run.out.find("CRC = ");
  return at == std::string::npos ? "<none>" : run.out.substr(at + 6, 8);
}

// With REPORT.TXT and report.txt side by side, each spelling reaches its own file, and a
// spelling that is neither reaches the one whose bytes are its upper-cased form.
TEST(NamedFile, TheSpellingTypedWinsOverOtherCases) {
  TempDir dir;
  WriteFileBytes(dir.Path("REPORT.TXT"), Text("upper"));
  WriteFileBytes(dir.Path("report.txt"), Text("lower"));
  TempDir lone;
  WriteFileBytes(lone.Path("x.txt"), Text("lower"));
  const std::string lower = CrcOf(kavsol::test::Run({"c", "x.txt"}, In(lone.path())));
  WriteFileBytes(lone.Path("x.txt"), Text("upper"));
  const std::string upper = CrcOf(kavsol::test::Run({"c", "x.txt"}, In(lone.path())));
  ASSERT_NE(lower, upper);

  EXPECT_EQ(CrcOf(kavsol::test::Run({"c", "report.txt"}, In(dir.path()))), lower);
  EXPECT_EQ(CrcOf(kavsol::test::Run({"c", "REPORT.TXT"}, In(dir.path()))), upper);
  EXPECT_EQ(CrcOf(kavsol::test::Run({"c", "Report.txt"}, In(dir.path()))), upper);

  // p of the lower-case spelling packs and removes that file, and no other.
  const RunResult p = kavsol::test::Run({"p", "report.txt"}, In(dir.path()));
  EXPECT_EQ(p.exitCode, 1) << p.out;
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"REPORT.TXT", "report.sol"}));
  EXPECT_TRUE(ReadFileBytes(dir.Path("REPORT.TXT")) == Text("upper"));
  TempDir out;
  const RunResult x = kavsol::test::Run({"x", dir.Path("report.sol")}, In(out.path()));
  EXPECT_EQ(x.exitCode, 1) << x.out;
  EXPECT_TRUE(ReadFileBytes(out.Path("report.txt")) == Text("lower")) << x.out;
}

// Host names that code page 866 cannot hold show as '_' inside the program; such a name is
// found only by its own bytes, never by another name of the same '_' form.
TEST(NamedFile, NamesTheCodePageCannotHoldAreNeverTakenForOneAnother) {
  TempDir dir;
  const std::string report = "\xe6\x8a\xa5\xe5\x91\x8a.txt";  // 报告.txt
  const std::string document = "\xe6\x96\x87\xe6\xa1\xa3.txt";  // 文档.txt
  WriteFileBytes(dir.Path(report), Text("report"));
  WriteFileBytes(dir.Path("\xc3\xa9.txt"), Text("e acute"));  // é.txt

  const RunResult p = kavsol::test::Run({"p", document}, In(dir.path()));
  EXPECT_EQ(p.exitCode, 0) << p.out;
  EXPECT_NE(p.out.find("not found !"), std::string::npos) << p.out;
  EXPECT_EQ(ReadFileBytes(dir.Path(report)), Text("report"));

  const RunResult c = kavsol::test::Run({"c", "\xc3\xbc.txt"}, In(dir.path()));  // ü.txt
  EXPECT_EQ(c.exitCode, 0) << c.out;
  EXPECT_NE(c.out.find("not found !"), std::string::npos) << c.out;

  // Its own bytes do find it, and an archive named so is made under the name typed.
  const RunResult own = kavsol::test::Run({"a", report, "own.sol"}, In(dir.path()));
  EXPECT_EQ(own.exitCode, 1) << own.out;
  EXPECT_TRUE(PathExists(dir.Path("own.sol")));
  // A file of the same '_' form beside it is another file: no question, and it stays.
  const std::string typedArchive = "\xe6\x8a\xa5.sol";  // 报.sol
  WriteFileBytes(dir.Path("_.sol"), "another file");
  const RunResult typed = kavsol::test::Run({"a", report, typedArchive}, In(dir.path()));
  EXPECT_EQ(typed.exitCode, 1) << typed.out;
  EXPECT_EQ(typed.out.find("already exist"), std::string::npos) << typed.out;
  EXPECT_TRUE(PathExists(dir.Path(typedArchive))) << typed.out;
  EXPECT_EQ(ReadFileBytes(dir.Path("_.sol")), "another file");
  ASSERT_EQ(std::remove(dir.Path("_.sol").c_str()), 0);
  const RunResult tested = kavsol::test::Run({"t", typedArchive}, In(dir.path()));
  EXPECT_NE(tested.out.find("Ok"), std::string::npos) << tested.out;
  ASSERT_EQ(std::remove(dir.Path(typedArchive).c_str()), 0);

  // A destination directory of another '_' name is not found either.
  std::filesystem::create_directory(dir.Path("\xe6\x96\x87\xe4\xbb\xb6"));  // 文件
  const RunResult x = kavsol::test::Run({"x", "own.sol", "\xe7\x9b\xae\xe5\xbd\x95"},  // 目录
                                        In(dir.path()));
  EXPECT_EQ(x.exitCode, 0) << x.out;
  EXPECT_NE(x.out.find("Error: Path "), std::string::npos) << x.out;
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("\xe6\x96\x87\xe4\xbb\xb6")));

  // An archive whose header names __.TXT restores __.txt beside 报告.txt, untouched.
  TempDir source;
  WriteFileBytes(source.Path("__.txt"), Text("underscores"));
  ASSERT_EQ(kavsol::test::Run({"a", "__.txt", dir.Path("under.sol")}, In(source.path())).exitCode,
            1);
  const RunResult under = kavsol::test::Run({"x", "under.sol"}, In(dir.path()));
  EXPECT_EQ(under.exitCode, 1) << under.out;
  EXPECT_EQ(under.out.find("already exist"), std::string::npos) << under.out;
  EXPECT_EQ(ReadFileBytes(dir.Path("__.txt")), Text("underscores"));
  EXPECT_EQ(ReadFileBytes(dir.Path(report)), Text("report"));
  EXPECT_EQ(ReadFileBytes(dir.Path("\xc3\xa9.txt")), Text("e acute"));
}

// The default archive keeps the whole name up to its last full stop.
TEST(NamedFile, DefaultArchivesOfNamesThatDifferAfterTheirFirstFullStopAreTwo) {
  TempDir dir;
  WriteFileBytes(dir.Path("data.2023.csv"), Text("2023"));
  WriteFileBytes(dir.Path("data.2024.csv"), Text("2024"));
  WriteFileBytes(dir.Path(".bashrc"), Text("shell"));
  for (const char* name : {"data.2023.csv", "data.2024.csv", ".bashrc"}) {
    const RunResult p = kavsol::test::Run({"p", name}, In(dir.path(), "y"));
    EXPECT_EQ(p.exitCode, 1) << p.out;
    EXPECT_EQ(p.out.find("already exist"), std::string::npos) << p.out;
  }
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{".bashrc.sol", "data.2023.sol", "data.2024.sol"}));
  // Each archive holds its own file (restored under the header's short name).
  for (const auto& [archive, tag] : std::vector<std::pair<std::string, std::string>>{
           {"data.2023.sol", "2023"}, {"data.2024.sol", "2024"}, {".bashrc.sol", "shell"}}) {
    TempDir out;
    EXPECT_EQ(kavsol::test::Run({"x", dir.Path(archive)}, In(out.path())).exitCode, 1);
    const std::vector<std::string> restored = Entries(out.path());
    ASSERT_EQ(restored.size(), 1u) << archive;
    EXPECT_TRUE(ReadFileBytes(out.Path(restored[0])) == Text(tag)) << archive;
  }
}

// An archive name or a restored file that is a directory: refused at the start, in either
// language, exit code 0, nothing written, no question.
TEST(NamedFile, ADirectoryInThePlaceOfTheFileToWriteIsRefused) {
  struct Case {
    const char* language;
    const char* text;
  };
  for (const Case& c : {Case{"", "\" is a directory: it can't be replaced by a file !"},
                        Case{"LANG=russian", "\" - это каталог: заменить его файлом нельзя !"}}) {
    SCOPED_TRACE(c.language);
    TempDir dir;
    WriteFileBytes(dir.Path("pict.bmp"), Text("picture"));
    std::filesystem::create_directories(dir.Path("out"));
    RunOptions options = In(dir.path(), "yyy");
    if (*c.language != '\0') options.env = {c.language};

    const RunResult a = kavsol::test::Run({"a", "pict.bmp", "out"}, options);
    EXPECT_EQ(a.exitCode, 0) << a.out;
    EXPECT_NE(a.out.find("OUT" + std::string(c.text)), std::string::npos) << a.out;
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"out", "pict.bmp"}));

    ASSERT_EQ(kavsol::test::Run({"a", "pict.bmp"}, options).exitCode, 1);
    std::filesystem::create_directories(dir.Path("dest/pict.bmp/inside"));
    for (const char* command : {"x", "u"}) {
      const RunResult x = kavsol::test::Run({command, "pict.sol", "dest"}, options);
      EXPECT_EQ(x.exitCode, 0) << command << x.out;
      EXPECT_NE(x.out.find("PICT.BMP" + std::string(c.text)), std::string::npos) << x.out;
      EXPECT_EQ(x.out.find("already exist"), std::string::npos) << x.out;
      EXPECT_EQ(Entries(dir.Path("dest")), (std::vector<std::string>{"pict.bmp"}));
      EXPECT_EQ(Entries(dir.Path("dest/pict.bmp")), (std::vector<std::string>{"inside"}));
      EXPECT_TRUE(PathExists(dir.Path("pict.sol"))) << command;
    }
  }
}

// Names holding control characters: an escape sequence that would set the terminal's title
// and clear it, a line end, a C1 control (as UTF-8 and as a bare byte).
const std::string kEscapeName = "a\x1b]0;PWN\x07\x1b[2Jb.txt";
const std::string kShownEscape = "A_]0;PWN__[2JB.TXT";
const std::string kLineEndName = "line\nend.txt";
const std::string kShownLineEnd = "LINE_END.TXT";
const std::string kC1Name = "c\xc2\x9b" "2Jd\x9b.txt";
const std::string kShownC1 = "C_2JD_.TXT";

void ExpectNoControls(const std::string& output, const std::string& what) {
  EXPECT_EQ(output.find("\x1b]"), std::string::npos) << what << ": a title sequence came through";
  EXPECT_EQ(output.find('\x07'), std::string::npos) << what;
  EXPECT_EQ(output.find("\x1b[2J"), std::string::npos) << what;
  EXPECT_EQ(output.find("\xc2\x9b"), std::string::npos) << what;
  EXPECT_EQ(output.find('\x9b'), std::string::npos) << what;
  EXPECT_EQ(output.find("LINE\nEND"), std::string::npos) << what;
}

TEST(ShownName, ControlCharactersInNamesAreShownAsUnderscoresInTheTranscript) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {kEscapeName, kShownEscape}, {kLineEndName, kShownLineEnd}, {kC1Name, kShownC1}};
  for (const auto& [name, shown] : names) {
    SCOPED_TRACE(shown);
    TempDir dir;
    WriteFileBytes(dir.Path(name), Text("controls"));
    std::vector<RunResult> runs;
    runs.push_back(kavsol::test::Run({"c", name}, In(dir.path())));             // CRC line
    runs.push_back(kavsol::test::Run({"a", name, name + ".sol"}, In(dir.path())));  // progress
    runs.push_back(kavsol::test::Run({"a", name, name + ".sol"}, In(dir.path(), "q")));  // question
    runs.push_back(kavsol::test::Run({"t", name + "x"}, In(dir.path())));        // not found
    runs.push_back(kavsol::test::Run({"t", name}, In(dir.path())));              // not an archive
    std::filesystem::create_directories(dir.Path("d"));
    runs.push_back(kavsol::test::Run({"x", name + ".sol", "d"}, In(dir.path())));  // restore
    for (const RunResult& run : runs) {
      ExpectNoControls(run.out, shown);
      EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
    }
  }
}

TEST(ShownName, ControlCharactersInNamesAreShownAsUnderscoresOnATerminal) {
  TempDir dir;
  WriteFileBytes(dir.Path(kEscapeName), Text("controls"));
  ASSERT_EQ(kavsol::test::Run({"a", kEscapeName}, In(dir.path())).exitCode, 1);
  TerminalOptions options;
  options.cwd = dir.path();
  options.steps = {{"(Q)uit", "q", 300}};
  const TerminalResult question = RunInTerminal({"a", kEscapeName}, options);
  EXPECT_FALSE(question.timedOut);
  ExpectNoControls(question.output, "question on a terminal");
  EXPECT_NE(question.output.find("PWN__[2JB"), std::string::npos) << question.output;
  TerminalOptions plain;
  plain.cwd = dir.path();
  const TerminalResult crc = RunInTerminal({"c", kEscapeName}, plain);
  ExpectNoControls(crc.output, "CRC line on a terminal");
  EXPECT_NE(crc.output.find("PWN__[2JB.TXT"), std::string::npos) << crc.output;
}

}  // namespace
}  // namespace kavsol::test
