// Completing the names of a command line against the start directory.
#include <gtest/gtest.h>

#include "shell/name_completion.h"

namespace kavsol {
namespace {

// Ends with a backslash, so a relative name can be put straight behind it.
constexpr const char* kStart = "C:\\WORK\\";

// A name with a drive colon is left alone. A leading backslash takes only the drive from the start
// directory, any other name goes behind the whole of it, and an empty name gives the directory
// itself.
TEST(NameCompletion, Names) {
  struct Case {
    const char* name;
    const char* completed;
  };
  const Case cases[] = {
      {"PICT.BMP", "C:\\WORK\\PICT.BMP"},
      {"C:\\DATA\\TUNE.WAV", "C:\\DATA\\TUNE.WAV"},
      {"D:TUNE.WAV", "D:TUNE.WAV"},  // the colon is fixed later
      {"SUB\\A.TXT", "C:\\WORK\\SUB\\A.TXT"},
      {"\\TMP\\A.TXT", "C:\\TMP\\A.TXT"},
      {"", "C:\\WORK\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompleteName(c.name, kStart), c.completed) << c.name;
}

// Only the part after the last dot is replaced, so DATA.2023.CSV and DATA.2024.CSV keep separate
// archives. A dot that begins the file name starts no extension, and dots in directory names do
// not count: WORK.D\README gets .SOL added at its end.
TEST(NameCompletion, DefaultArchiveNames) {
  struct Case {
    const char* source;
    const char* archive;
  };
  const Case cases[] = {
      {"C:\\WORK\\PICT.BMP", "C:\\WORK\\PICT.SOL"},
      {"C:\\DATA\\TUNE.WAV", "C:\\DATA\\TUNE.SOL"},
      {"C:\\WORK\\README", "C:\\WORK\\README.SOL"},
      {"C:\\WORK\\MY_REPORT.TXT", "C:\\WORK\\MY_REPORT.SOL"},
      {"C:\\WORK\\A.B.C", "C:\\WORK\\A.B.SOL"},
      {"C:\\WORK\\DATA.2023.CSV", "C:\\WORK\\DATA.2023.SOL"},
      {"C:\\WORK\\DATA.2024.CSV", "C:\\WORK\\DATA.2024.SOL"},
      {"C:\\WORK\\.BASHRC", "C:\\WORK\\.BASHRC.SOL"},
      {"C:\\WORK\\.CONFIG.OLD", "C:\\WORK\\.CONFIG.SOL"},
      {"C:\\WORK\\LONGFILENAME.TEXT", "C:\\WORK\\LONGFILENAME.SOL"},
      {"C:\\WORK\\TRAILING.", "C:\\WORK\\TRAILING.SOL"},
      {"C:\\WORK.D\\README", "C:\\WORK.D\\README.SOL"},
      {"C:\\WORK\\SUB\\ARCHIVE.TAR.GZ", "C:\\WORK\\SUB\\ARCHIVE.TAR.SOL"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultArchiveName(c.source), c.archive) << c.source;
}

TEST(NameCompletion, Destinations) {
  struct Case {
    const char* destination;
    const char* completed;
  };
  const Case cases[] = {
      {"", "C:\\WORK\\"},
      {"OUT", "C:\\WORK\\OUT\\"},
      {"OUT\\", "C:\\WORK\\OUT\\"},
      {"D:\\OUT", "D:\\OUT\\"},
      {"C:\\", "C:\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompleteDestination(c.destination, kStart), c.completed) << c.destination;
  }
}

}  // namespace
}  // namespace kavsol
