// The form of the documents: the manual page passes groff without a warning and has its
// sections; the plain-text manuals fit 79 columns and are clean UTF-8.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "docs/doc_reading.h"
#include "support/run_program.h"

namespace kavsol::docs {
namespace {

namespace fs = std::filesystem;

// Checks the form of the manuals, not their content. The roff page goes through groff twice, once
// for warnings and once for the rendered text, and its source is searched for section headings.
// The plain-text manuals are read line by line, with columns counted in characters instead of
// bytes. The groff tests skip themselves where the program is not installed.
fs::path DocPath(const char* file) { return fs::path(KAVSOL_SOURCE_DIR) / "docs" / file; }

// Looks through PATH as a shell would, with a default list when the variable is unset. Empty
// entries are passed over.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

TEST(ManualPage, GroffFindsNothingToWarnAbout) {
  if (!OnPath("groff")) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
  test::RunOptions options;
  options.inputFromDevNull = true;
  // -ww turns on all warnings and -z suppresses the formatted page, so both streams must stay
  // empty. The exit code alone is not enough, since groff can warn and still return 0.
  const test::RunResult result =
      test::RunCommand({"groff", "-man", "-ww", "-z", DocPath("kavsol.1").string()}, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
}

TEST(ManualPage, RendersAsText) {
  if (!OnPath("groff")) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
  test::RunOptions options;
  options.inputFromDevNull = true;
  const test::RunResult result = test::RunCommand(
      {"groff", "-man", "-Tutf8", "-P-c", DocPath("kavsol.1").string()}, options);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("kavsol - pack one file into one archive"), std::string::npos);
  // In UTF-8 output a bare - in the source becomes a typographic hyphen; only \- gives the
  // character a shell accepts.
  EXPECT_NE(result.out.find("$ kavsol a -mm3 pict.bmp out/pict.kav"), std::string::npos)
      << "options must render with a plain hyphen, so that the examples can be copied";
}

TEST(ManualPage, HasEverySection) {
  const std::string page = ReadWholeFile(DocPath("kavsol.1"));
  // The newline in each pattern ties it to the end of the heading, so a longer title does not
  // match.
  for (const char* section :
       {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH COMMANDS\n", ".SH METHODS\n",
        ".SH \"EXIT STATUS\"\n", ".SH SCRIPTING\n", ".SH ENVIRONMENT\n", ".SH FILES\n", ".SH EXAMPLES\n",
        ".SH NOTES\n", ".SH \"SEE ALSO\"\n"}) {
    EXPECT_NE(page.find(section), std::string::npos) << "missing " << section;
  }
}

// Columns of a UTF-8 line: every character of these documents takes one column. False when
// the bytes are not UTF-8.
bool CountColumns(const std::string& line, size_t& columns) {
  columns = 0;
  for (size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte gives the length: П is D0 9F, two bytes but one column, and ║ is E2 95 91,
    // three bytes. A stray continuation byte gives 0 and fails below, as does a character cut off
    // by the end of the line.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                  : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > line.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
    ++columns;
  }
  return true;
}

class PlainManual : public testing::TestWithParam<const char*> {};

TEST_P(PlainManual, FitsSeventyNineColumnsOfCleanText) {
  std::istringstream lines(ReadWholeFile(DocPath(GetParam())));
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    size_t columns = 0;
    // Stops the test here, since the column count means nothing for broken text; the checks after
    // it carry on and report every bad line in one run.
    ASSERT_TRUE(CountColumns(line, columns)) << GetParam() << ":" << number << ": not UTF-8";
    EXPECT_LE(columns, 79u) << GetParam() << ":" << number << ": " << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << GetParam() << ":" << number << ": a tab";
    EXPECT_EQ(line.find('\r'), std::string::npos) << GetParam() << ":" << number << ": a CR";
    EXPECT_TRUE(line.empty() || line.back() != ' ')
        << GetParam() << ":" << number << ": blanks at the end";
  }
  // A missing manual reads as empty text and would otherwise pass without a single check.
  EXPECT_GT(number, 0);
}

// GoogleTest allows no dots in test names, so the file name cannot be used. Any file but
// kavsol.man is called Russian, so a third manual needs its own name here or the names would
// clash.
std::string ManualName(const testing::TestParamInfo<const char*>& info) {
  return std::string(info.param) == "kavsol.man" ? "English" : "Russian";
}

INSTANTIATE_TEST_SUITE_P(Manuals, PlainManual, testing::Values("kavsol.man", "kavsol.ru.man"),
                         ManualName);

}  // namespace
}  // namespace kavsol::docs
