// The real program on real files, read through its transcript: wrong command lines, help,
// the c command, missing files and paths, the overwrite question and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "transcript_expectations.h"

namespace kavsol::test {
namespace {

// The DOS form in which the program names a host path (ASCII paths only).
std::string DosName(const std::string& hostPath) {
  // Takes the canonical path, so links are resolved and the path must exist; a missing one throws.
  // For example, /tmp/run becomes C:\TMP\RUN.
  std::string name = "C:" + std::filesystem::canonical(hostPath).string();
  for (char& c : name) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// The time line holds whatever the clock says; the rest of a transcript is exact.
std::string WithFixedTime(const std::string& transcript) {
  // The first group keeps the word of either language, so "Time: 00:00:01.37" becomes "Time:
  // hh:mm:ss.cc". Only a complete line matches; a malformed time stays as it is and fails the
  // comparison.
  static const std::regex kTime("(Time|Время): \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\n");
  return std::regex_replace(transcript, kTime, "$1: hh:mm:ss.cc\n");
}

// Bitwise CRC-32 of the common standard, apart from the program's table-driven one.
uint32_t ReferenceCrc(const std::string& bytes) {
  // The register starts with all bits set and is inverted at the end, so no bytes at all give 0.
  // Each byte goes in at the low end, which is why the polynomial is used in its reflected form
  // with right shifts.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// Always eight capital digits with leading zeros, the form the program prints: 0 becomes
// "00000000". The buffer has room for these and the closing null.
std::string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08X", value);
  return buffer;
}

// The framework builds a new fixture for each test, so every test starts in a temporary directory
// of its own and can reuse names such as pict.sol.
class EndToEnd : public ::testing::Test {
 protected:
  // Relative names in args are looked up in the temporary directory. With the default input the
  // keys end at once, which turns help pages and answers an overwrite question with Quit.
  RunResult RunHere(const std::vector<std::string>& args, std::vector<std::string> env = {},
                    std::string input = "") {
    RunOptions options;
    options.cwd = dir_.path();
    options.env = std::move(env);
    options.input = std::move(input);
    return kavsol::test::Run(args, options);
  }
  // Only the directory is converted here; the name must be passed in capitals and with backslashes
  // already, as in SUB\BIG.BIN.
  std::string Dos(const std::string& name) const { return DosName(dir_.path()) + "\\" + name; }

  TempDir dir_;
};

// Exit codes do not follow the usual shell rule. In these tests 1 means that the work was done or
// the user quit at a question, and 0 stands for a wrong format, help or an error message.
TEST_F(EndToEnd, NoArgumentsIsAWrongFormat) {
  const RunResult result = RunHere({});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kEnglishBanner + kEnglishWrongFormat);
  EXPECT_EQ(result.err, "");
}

TEST_F(EndToEnd, WrongFormatsWriteNothing) {
  // Both files exist, so a line that slipped through the format check would find something to work
  // on and leave a trace.
  WriteFileBytes(dir_.Path("pict.bmp"), std::string(500, 'p'));
  WriteFileBytes(dir_.Path("arc.sol"), "not an archive");
  // The last line has an empty first argument, which the parser's own tests cannot form because
  // they split a string at blanks.
  const std::vector<std::vector<std::string>> lines = {
      {"ab", "pict.bmp"},     {"z", "pict.bmp"},       {"a"},
      {"a", "-m", "pict.bmp"}, {"a", "-mz", "pict.bmp"}, {"a", "-mm5", "pict.bmp"},
      {"a", "-xf", "pict.bmp"}, {"a", "-mf"},           {"t", "arc.sol", "more"},
      {"c", "pict.bmp", "more"}, {"x"},                 {"", "pict.bmp"},
  };
  for (const auto& line : lines) {
    const RunResult result = RunHere(line);
    std::string shown;
    for (const std::string& word : line) shown += word + " ";
    EXPECT_EQ(result.exitCode, 0) << shown;
    EXPECT_EQ(result.out, kEnglishBanner + kEnglishWrongFormat) << shown;
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted before the comparison. Any archive or
  // leftover file would show up as an extra name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"arc.sol", "pict.bmp"}));
}

// Either variable is enough to choose Russian, whatever the other one says, and the case of the
// value does not matter.
TEST_F(EndToEnd, RussianTextsInUtf8) {
  for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{
           {"LANG=RUSSIAN"}, {"LANGUAGE=russian"}, {"LANGUAGE=russian", "LANG=ENGLISH"},
           {"LANG=Russian", "LANGUAGE=ENGLISH"}}) {
    const RunResult result = RunHere({"z"}, env);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kRussianBanner + kRussianWrongFormat) << env[0];
  }
  // The complete value has to match: ordinary locale names and a value with a suffix stay English,
  // and so does an empty one.
  for (const char* lang : {"LANG=ru_RU", "LANG=RUSSIAN.CP866", "LANG=", "LANG=ru_RU.UTF-8"}) {
    EXPECT_EQ(RunHere({"z"}, {lang}).out, kEnglishBanner + kEnglishWrongFormat) << lang;
  }
}

// The transcript must be the same whatever keys turn the pages, and a word after h changes
// nothing.
TEST_F(EndToEnd, HelpInBothLanguages) {
  // Any key turns a page, and so does the end of the keys.
  for (const std::string& keys : {std::string(""), std::string("xy"), std::string("\n\n")}) {
    RunResult result = RunHere({"h"}, {}, keys);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kEnglishBanner + kEnglishHelp);
  }
  RunResult result = RunHere({"h", "anything"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kEnglishBanner + kEnglishHelp);

  result = RunHere({"H"}, {"LANG=RUSSIAN"}, "  ");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kRussianBanner + kRussianHelp);
  // The line above compares with a constant, so this check holds for the constant too: the Russian
  // help must not contain that word.
  EXPECT_EQ(result.out.find("LANGUAGE"), std::string::npos);
}

// The start directory's DOS form is upper-cased like every name, and a sibling named with
// exactly those capitals would win the lookup; the program still works where the user is.
TEST_F(EndToEnd, TheCurrentDirectoryWinsOverOneOfTheSameLettersInCapitals) {
  // The test relies on a file system where names that differ only in case are two directories.
  std::filesystem::create_directories(dir_.Path("Work"));
  std::filesystem::create_directories(dir_.Path("WORK"));
  WriteFileBytes(dir_.Path("Work/data.txt"), "123456789");
  WriteFileBytes(dir_.Path("WORK/data.txt"), "other");
  RunOptions options;
  // Run is called directly, since RunHere would start the program one directory too high.
  options.cwd = dir_.Path("Work");
  RunResult result = kavsol::test::Run({"c", "data.txt"}, options);
  EXPECT_EQ(result.exitCode, 1);
  // The checksum tells which file was read: CBF43926 belongs to the digits in Work, not to the
  // text in WORK.
  EXPECT_NE(result.out.find(": CRC = CBF43926\n"), std::string::npos) << result.out;
  result = kavsol::test::Run({"a", "-ms", "data.txt"}, options);
  EXPECT_EQ(result.exitCode, 1) << result.out;
  // Writing is checked as well as reading. The archive takes its name from the source and must
  // land in the start directory, not in its namesake.
  EXPECT_TRUE(PathExists(dir_.Path("Work/data.sol")));
  EXPECT_FALSE(PathExists(dir_.Path("WORK/data.sol")));
}

// CBF43926 is the published check value of this CRC for the digits 1 to 9, so the result does not
// rest on any code of the project.
TEST_F(EndToEnd, ChecksumOfKnownContents) {
  WriteFileBytes(dir_.Path("nine.txt"), "123456789");
  WriteFileBytes(dir_.Path("empty.txt"), "");
  RunResult result = RunHere({"c", "nine.txt"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(WithFixedTime(result.out),
            kEnglishBanner + "Calculating CRC of " + Dos("NINE.TXT") +
                ": CRC = CBF43926\nTime: hh:mm:ss.cc\n");

  // Typed in capitals, the name still has to find empty.txt. An empty file is a valid input with
  // checksum 0, not an error.
  result = RunHere({"C", "EMPTY.TXT"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(WithFixedTime(result.out),
            kEnglishBanner + "Calculating CRC of " + Dos("EMPTY.TXT") +
                ": CRC = 00000000\nTime: hh:mm:ss.cc\n");

  result = RunHere({"c", "nine.txt"}, {"LANG=RUSSIAN"});
  EXPECT_EQ(WithFixedTime(result.out),
            kRussianBanner + "Расчет контрольной суммы файла " + Dos("NINE.TXT") +
                ": CRC = CBF43926\nВремя: hh:mm:ss.cc\n");
  // The file is only read.
  EXPECT_EQ(ReadFileBytes(dir_.Path("nine.txt")), "123456789");
}

// The size is odd, so reading in blocks of any even size ends with a partial one, which must be
// counted by its real length.
TEST_F(EndToEnd, ChecksumOfAFileOfManyBlocks) {
  std::string bytes(200003, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    // A fixed start value makes the bytes the same on every run. The unsigned product wraps, which
    // is well defined.
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after a few steps.
    c = static_cast<char>(state >> 24);
  }
  std::filesystem::create_directory(dir_.Path("sub"));
  WriteFileBytes(dir_.Path("sub/big.bin"), bytes);
  // The name is given with a slash and must be shown with a backslash.
  const RunResult result = RunHere({"c", "sub/big.bin"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(WithFixedTime(result.out),
            kEnglishBanner + "Calculating CRC of " + Dos("SUB\\BIG.BIN") + ": CRC = " +
                Hex(ReferenceCrc(bytes)) + "\nTime: hh:mm:ss.cc\n");
}

// Relative names are completed with the current directory, a host path from the root is shown
// under C:, and a name with a drive letter keeps it. A missing target directory is reported as a
// path with a closing backslash, and "no/such/" does not get a second one.
TEST_F(EndToEnd, MissingFilesAndPaths) {
  // The contents are no archive, so a program that opened the file before looking at the path
  // would give another message.
  WriteFileBytes(dir_.Path("arc.sol"), "not read: the path is looked at first");
  struct Case {
    std::vector<std::string> line;
    std::string message;
  };
  const std::string dir = DosName(dir_.path());
  const Case cases[] = {
      {{"c", "missing.txt"}, "Error: File \"" + dir + "\\MISSING.TXT\" not found !"},
      {{"r", "missing.txt"}, "Error: File \"" + dir + "\\MISSING.TXT\" not found !"},
      {{"t", "missing.sol"}, "Error: File \"" + dir + "\\MISSING.SOL\" not found !"},
      {{"i", "nodir/a.sol"}, "Error: File \"" + dir + "\\NODIR\\A.SOL\" not found !"},
      {{"u", "missing.sol"}, "Error: File \"" + dir + "\\MISSING.SOL\" not found !"},
      {{"a", "pict.bmp"}, "Error: File \"" + dir + "\\PICT.BMP\" not found !"},
      {{"p", "-mf", "pict.bmp", "out.sol"}, "Error: File \"" + dir + "\\PICT.BMP\" not found !"},
      {{"c", "/no/such/dir/x.txt"}, "Error: File \"C:\\NO\\SUCH\\DIR\\X.TXT\" not found !"},
      {{"c", "d:\\x.txt"}, "Error: File \"D:\\X.TXT\" not found !"},
      {{"x", "arc.sol", "out"}, "Error: Path \"" + dir + "\\OUT\\\" not found !"},
      {{"x", "arc.sol", "d:\\out", "extra"}, "Error: Path \"D:\\OUT\\\" not found !"},
      {{"u", "arc.sol", "no/such/"}, "Error: Path \"" + dir + "\\NO\\SUCH\\\" not found !"},
  };
  for (const Case& c : cases) {
    const RunResult result = RunHere(c.line);
    EXPECT_EQ(result.exitCode, 0) << c.message;
    // The transcript ends with a blank line after the message and has no time line.
    EXPECT_EQ(result.out, kEnglishBanner + c.message + "\n\n");
  }
  EXPECT_EQ(RunHere({"c", "missing.txt"}, {"LANG=RUSSIAN"}).out,
            kRussianBanner + "Ошибка: Файл \"" + dir + "\\MISSING.TXT\" не найден !\n\n");
  EXPECT_EQ(RunHere({"x", "arc.sol", "out"}, {"LANG=RUSSIAN"}).out,
            kRussianBanner + "Ошибка: Путь \"" + dir + "\\OUT\\\" не найден !\n\n");
}

// The source pict.bmp is never created. Seeing the question first and the error only after Yes
// proves the order of the two checks.
TEST_F(EndToEnd, OverwriteQuestionComesBeforeTheSourceLookup) {
  WriteFileBytes(dir_.Path("pict.sol"), "old archive");
  const std::string question =
      "Message: File \"" + Dos("PICT.SOL") + "\" already exist. Continue ? (Y)es/(Q)uit";
  const std::string notFound = "Error: File \"" + Dos("PICT.BMP") + "\" not found !\n\n";
  struct Case {
    std::string keys;
    std::string answer;
    int exitCode;
    std::string rest;
  };
  // Keys are read until one is an answer: in the second Quit case N, Enter and Escape are passed
  // over and q decides. Yes goes on to the missing source and exit code 0, while Quit stops with 1
  // and prints nothing more.
  const Case cases[] = {
      {"y", " - Yes\n", 0, notFound},
      {"Y", " - Yes\n", 0, notFound},
      {"n\r\x1bq", " - Quit\n", 1, ""},  // N, Enter and Escape are no answers
      {"Q", " - Quit\n", 1, ""},
      {"", " - Quit\n", 1, ""},         // the end of the keys
      {"nnn", " - Quit\n", 1, ""},
      {"д", " - Yes\n", 0, notFound},  // Russian answer keys work in English too
      {"В", " - Quit\n", 1, ""},
  };
  for (const Case& c : cases) {
    const RunResult result = RunHere({"a", "pict.bmp"}, {}, c.keys);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.keys;
    EXPECT_EQ(result.out, kEnglishBanner + question + c.answer + c.rest) << c.keys;
  }
  // Even the runs answered Yes must leave the old archive alone, because the source was not found
  // and there was nothing to replace it with.
  EXPECT_EQ(ReadFileBytes(dir_.Path("pict.sol")), "old archive");
}

// The question offers keys of both alphabets, and the echo is the Russian word whichever was
// pressed. In "xВ" the x is ignored.
TEST_F(EndToEnd, OverwriteQuestionInRussian) {
  WriteFileBytes(dir_.Path("pict.sol"), "old archive");
  const std::string question = "Сообщение: Файл \"" + Dos("PICT.SOL") +
                               "\" уже существует. Продолжить ? (Д)а,(Y)es/(В)ыход,(Q)uit";
  const std::string notFound = "Ошибка: Файл \"" + Dos("PICT.BMP") + "\" не найден !\n\n";
  struct Case {
    std::string keys;
    std::string answer;
    int exitCode;
  };
  const Case cases[] = {
      {"д", " - Да\n", 0}, {"Д", " - Да\n", 0},         {"y", " - Да\n", 0},
      {"в", " - Выход\n", 1}, {"xВ", " - Выход\n", 1}, {"q", " - Выход\n", 1},
      {"", " - Выход\n", 1},
  };
  for (const Case& c : cases) {
    const RunResult result = RunHere({"a", "pict.bmp"}, {"LANG=RUSSIAN"}, c.keys);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.keys;
    // Exit code 0 marks the Yes cases, the only ones in which the missing source is reported.
    EXPECT_EQ(result.out,
              kRussianBanner + question + c.answer + (c.exitCode == 0 ? notFound : ""))
        << c.keys;
  }
}

// Here the source does exist, so Quit alone is what stops the work. The transcript must end with
// the echoed answer, and both files must keep their contents.
TEST_F(EndToEnd, QuitAtTheQuestionWritesNoTimeLine) {
  WriteFileBytes(dir_.Path("pict.bmp"), std::string(1000, 'x'));
  WriteFileBytes(dir_.Path("pict.sol"), "old archive");
  const RunResult result = RunHere({"a", "-ms", "pict.bmp"}, {}, "q");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, kEnglishBanner + "Message: File \"" + Dos("PICT.SOL") +
                            "\" already exist. Continue ? (Y)es/(Q)uit - Quit\n");
  EXPECT_EQ(ReadFileBytes(dir_.Path("pict.sol")), "old archive");
  EXPECT_EQ(ReadFileBytes(dir_.Path("pict.bmp")), std::string(1000, 'x'));
}

// The three archives must agree byte for byte, so neither the switch letter nor the archive's own
// name may leave a mark in them.
TEST_F(EndToEnd, SwitchPCompressesAsBAndAsNoSwitch) {
  std::string text;
  // Only 17 different lines occur in the 300, which gives the compressor plenty of repeats to
  // find.
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i % 17) + " of a small text\r\n";
  WriteFileBytes(dir_.Path("t.txt"), text);
  EXPECT_EQ(RunHere({"a", "t.txt", "none.sol"}).exitCode, 1);
  EXPECT_EQ(RunHere({"a", "-mb", "t.txt", "b.sol"}).exitCode, 1);
  EXPECT_EQ(RunHere({"A", "-MP", "t.txt", "p.sol"}).exitCode, 1);
  const std::string none = ReadFileBytes(dir_.Path("none.sol"));
  // Asserted rather than expected, because the next check reads byte 14 and must not run past the
  // end of a short file.
  ASSERT_GT(none.size(), 43u);
  EXPECT_EQ(none[14], 3);  // the method field: LZBAH
  EXPECT_EQ(ReadFileBytes(dir_.Path("b.sol")), none);
  EXPECT_EQ(ReadFileBytes(dir_.Path("p.sol")), none);
}

// The same file is recognised through the same spelling, through other capitals and through its
// full host path. The transcript holds no overwrite question although the archive name exists, so
// the refusal comes first.
TEST_F(EndToEnd, SourceAsItsOwnArchiveIsRefused) {
  WriteFileBytes(dir_.Path("same.sol"), std::string(300, 's'));
  for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
           {"a", "same.sol", "same.sol"}, {"p", "-ms", "same.sol", "SAME.SOL"},
           {"a", "same.sol", dir_.Path("same.sol")}}) {
    const RunResult result = RunHere(line);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kEnglishBanner + "Error: File \"" + Dos("SAME.SOL") +
                              "\" can't be both the source and the archive !\n\n");
  }
  EXPECT_EQ(RunHere({"a", "same.sol", "same.sol"}, {"LANG=RUSSIAN"}).out,
            kRussianBanner + "Ошибка: Файл \"" + Dos("SAME.SOL") +
                "\" не может быть одновременно исходным файлом и архивом !\n\n");
  // One of the lines used p, which is meant to remove its source, so this also shows that the file
  // was not deleted.
  EXPECT_EQ(ReadFileBytes(dir_.Path("same.sol")), std::string(300, 's'));
}

// The file is one byte larger than 2147483647, the largest signed 32-bit number, so it tests the
// limit exactly.
TEST_F(EndToEnd, FilesOverTwoGigabytesAreRefused) {
  const std::string big = dir_.Path("big.bin");
  WriteFileBytes(big, "");
  std::error_code error;
  // The form with an error code does not throw, so a file system that cannot hold such a file
  // leads to a skip, not to a failure.
  std::filesystem::resize_file(big, 2147483648ull, error);  // sparse: no data is written
  if (error) GTEST_SKIP() << "cannot make a sparse file of 2 GiB here: " << error.message();
  const std::string refusal = "Error: File \"" + Dos("BIG.BIN") +
                              "\" is larger than 2147483647 bytes: too large to process !\n\n";
  // The commands t and x are included although the file is no archive: its size has to be judged
  // before its contents.
  for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
           {"c", "big.bin"}, {"a", "big.bin"}, {"p", "-ms", "big.bin"}, {"t", "big.bin"},
           {"x", "big.bin"}}) {
    const RunResult result = RunHere(line);
    EXPECT_EQ(result.exitCode, 0) << line[0];
    EXPECT_EQ(result.out, kEnglishBanner + refusal) << line[0];
  }
  EXPECT_EQ(RunHere({"r", "big.bin"}, {"LANG=RUSSIAN"}).out,
            kRussianBanner + "Ошибка: Файл \"" + Dos("BIG.BIN") +
                "\" больше 2147483647 байт: такие файлы не обрабатываются !\n\n");
  // No archive may be left behind by a or p, and after p the source must still be there at its
  // full size.
  EXPECT_FALSE(PathExists(dir_.Path("big.sol")));
  EXPECT_EQ(std::filesystem::file_size(big), 2147483648ull);
}

}  // namespace
}  // namespace kavsol::test
