// The command-line checks and what a valid line chooses.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "shell/command_line.h"

namespace kavsol {
namespace {

// Splits at white space, so an empty line gives no words at all and no word can be empty or hold a
// blank.
std::vector<Text> Words(const char* line) {
  std::vector<Text> words;
  std::istringstream in(line);
  for (Text word; in >> word;) words.push_back(word);
  return words;
}

// Only Valid is looked at, since a refused line has no meaningful choices. The number of names
// matters for t, c, i, r and h, which refuse a second one, while the valid lines below show a and
// x passing over extra words.
TEST(CommandLine, WrongFormats) {
  const char* wrong[] = {
      "",                      // nothing at all
      "ab pict.bmp",           // two letters
      "z pict.bmp",            // no such command
      "a",                     // nothing to compress
      "a -m pict.bmp",         // switch without letters
      "a -mz pict.bmp",        // unknown letter
      "a -mm5 pict.bmp",       // no such filter
      "a -xf pict.bmp",        // not -m
      "a -mf",                 // switch without a source
      "a -mbb pict.bmp",       //
      "p -M",                  //
      "x",                     // nothing to extract
      "t arc.sol more",        // one name only
      "c pict.bmp more",       //
      "i arc.sol more",        //
      "r pict.bmp more",       //
      "h anything more",       //
  };
  for (const char* line : wrong) EXPECT_FALSE(ParseCommandLine(Words(line)).Valid) << line;
}

// Names come back in capitals, and Archive stays empty when the line gives none. For x the second
// name lands in Archive too, although it is a directory there.
TEST(CommandLine, ValidLines) {
  struct Case {
    const char* line;
    char command;
    const char* source;
    const char* archive;
  };
  const Case cases[] = {
      {"a pict.bmp", 'A', "PICT.BMP", ""},
      {"a pict.bmp g:\\cat\\pict.kav", 'A', "PICT.BMP", "G:\\CAT\\PICT.KAV"},
      {"a -mm3 pict.bmp g:\\cat\\pict.kav extra", 'A', "PICT.BMP", "G:\\CAT\\PICT.KAV"},
      {"a pict.bmp arc.sol extra", 'A', "PICT.BMP", "ARC.SOL"},
      {"p tune.wav", 'P', "TUNE.WAV", ""},
      {"x arc.sol d:\\out extra", 'X', "ARC.SOL", "D:\\OUT"},
      {"u arc.sol", 'U', "ARC.SOL", ""},
      {"x -mf", 'X', "-MF", ""},  // no switch for x: it is a name
      {"t arc.sol", 'T', "ARC.SOL", ""},
      {"i arc.sol", 'I', "ARC.SOL", ""},
      {"c pict.bmp", 'C', "PICT.BMP", ""},
      {"r pict.bmp", 'R', "PICT.BMP", ""},
      {"h", 'H', "", ""},
      {"h anything", 'H', "ANYTHING", ""},
      {"A -MF pict.bmp", 'A', "PICT.BMP", ""},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(Words(c.line));
    // The remaining fields are worth comparing only on a valid line, so the test stops here
    // otherwise.
    ASSERT_TRUE(parsed.Valid) << c.line;
    EXPECT_EQ(parsed.Command, c.command) << c.line;
    EXPECT_EQ(parsed.Source, c.source) << c.line;
    EXPECT_EQ(parsed.Archive, c.archive) << c.line;
    // Only p sets RemoveSource; every other command in the table must leave it false.
    EXPECT_EQ(parsed.RemoveSource, c.command == 'P') << c.line;
  }
}

// No switch, -mb and -mp must all give the same settings. The letters f and n keep method code 3
// and change the search depths, the run length and the adaptive skip, with f searching least.
TEST(CommandLine, MethodLettersAndTheirSettings) {
  struct Case {
    const char* line;
    uint16_t methodCode;
    uint16_t curDepth;
    uint16_t aheadDepth;
    uint16_t longRun;
    bool adaptiveSkip;
    bool analyse;
  };
  // A digit after -mm picks the code directly, 3 plus the digit, so -mm1 gives 4 and -mM4 gives 7.
  // Without a digit the code stays 3 and Analyse is set instead. Upper and lower case letters mean
  // the same.
  const Case cases[] = {
      {"a pict.bmp", 3, 200, 400, 15, false, false},
      {"a -mb pict.bmp", 3, 200, 400, 15, false, false},
      {"a -mp pict.bmp", 3, 200, 400, 15, false, false},
      {"a -mf pict.bmp", 3, 1, 12, 7, true, false},
      {"A -MF pict.bmp", 3, 1, 12, 7, true, false},
      {"a -mn pict.bmp", 3, 13, 130, 10, true, false},
      {"p -mm pict.bmp", 3, 200, 400, 15, false, true},
      {"a -mm1 pict.bmp", 4, 200, 400, 15, false, false},
      {"a -mm2 pict.bmp", 5, 200, 400, 15, false, false},
      {"a -mm3 pict.bmp", 6, 200, 400, 15, false, false},
      {"a -mM4 pict.bmp", 7, 200, 400, 15, false, false},
      {"a -mh pict.bmp", 2, 200, 400, 15, false, false},
      {"a -ms pict.bmp", 1, 200, 400, 15, false, false},
      {"a -ma pict.bmp", 8, 200, 400, 15, false, false},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(Words(c.line));
    ASSERT_TRUE(parsed.Valid) << c.line;
    // All six values are compared for every line, so a letter that disturbs a setting it should
    // leave alone is caught as well.
    EXPECT_EQ(parsed.Method.MethodCode, c.methodCode) << c.line;
    EXPECT_EQ(parsed.Method.Settings.CurSearchDepth, c.curDepth) << c.line;
    EXPECT_EQ(parsed.Method.Settings.AheadSearchDepth, c.aheadDepth) << c.line;
    EXPECT_EQ(parsed.Method.Settings.LongRunLength, c.longRun) << c.line;
    EXPECT_EQ(parsed.Method.Settings.AdaptiveSkip, c.adaptiveSkip) << c.line;
    EXPECT_EQ(parsed.Method.Analyse, c.analyse) << c.line;
  }
}

}  // namespace
}  // namespace kavsol
