// Code page 866 <-> UTF-8 conversion and the upper/lower-casing of names.
#include "platform/cp866.h"

#include <gtest/gtest.h>

namespace kavsol {
namespace {

TEST(Cp866, EveryByteSurvivesTheRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    const Text byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(byte)), byte) << "byte " << b;
  }
}

TEST(Cp866, TextsConvertBothWays) {
  struct Case {
    const char* utf8;
    Text cp866;
  };
  const Case cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"Да", "\x84\xA0"},
      {"ёЁ", "\xF1\xF0"},
      {"░▓█▀", "\xB0\xB2\xDB\xDF"},
      {"№", "\xFC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp866(c.utf8), c.cp866) << c.utf8;
    EXPECT_EQ(Cp866ToUtf8(c.cp866), c.utf8) << c.utf8;
  }
}

TEST(Cp866, CharactersTheCodePageCannotHoldBecomeUnderscores) {
  EXPECT_EQ(Utf8ToCp866("caf\xC3\xA9"), "caf_");          // é
  EXPECT_EQ(Utf8ToCp866("\xE2\x82\xAC" "5"), "_5");       // €
  EXPECT_EQ(Utf8ToCp866("\xF0\x9F\x98\x80!"), "_!");      // an emoji, four bytes
  EXPECT_EQ(Utf8ToCp866("\xE4\xB8\xAD\xE6\x96\x87"), "__");  // two CJK characters
}

TEST(Cp866, BrokenSequencesBecomeOneUnderscorePerByte) {
  EXPECT_EQ(Utf8ToCp866("a\xFF" "b"), "a_b");
  EXPECT_EQ(Utf8ToCp866("\xD0"), "_");          // cut off at the end
  EXPECT_EQ(Utf8ToCp866("\xD0" "A"), "_A");     // no continuation byte
  EXPECT_EQ(Utf8ToCp866("\x80\x80"), "__");     // continuation bytes alone
  EXPECT_EQ(Utf8ToCp866("\xC0\xAF"), "__");     // an overlong '/'
}

TEST(Cp866, UpperAndLowerCaseAreInverseOnLetters) {
  const Text lower = Utf8ToCp866("abcxyzабвжпрстя");
  const Text upper = Utf8ToCp866("ABCXYZАБВЖПРСТЯ");
  EXPECT_EQ(Cp866Upper(lower), upper);
  EXPECT_EQ(Cp866Lower(upper), lower);
  EXPECT_EQ(Cp866Upper(Utf8ToCp866("ё")), Utf8ToCp866("ё"));  // stays, as the program has it
  EXPECT_EQ(Cp866Lower(Utf8ToCp866("Ё")), Utf8ToCp866("Ё"));
  EXPECT_EQ(Cp866Lower("KAVP$$$.$$$"), "kavp$$$.$$$");
  for (int b = 0; b < 256; ++b) {  // lower-casing an upper-cased letter gives the letter back
    const Text byte(1, static_cast<char>(b));
    if (Cp866Upper(byte) != byte) {
      EXPECT_EQ(Cp866Lower(Cp866Upper(byte)), byte) << b;
    }
  }
}

TEST(Cp866, SequenceLengths) {
  EXPECT_EQ(Utf8SequenceLength('A'), 1);
  EXPECT_EQ(Utf8SequenceLength(0xD0), 2);
  EXPECT_EQ(Utf8SequenceLength(0xE2), 3);
  EXPECT_EQ(Utf8SequenceLength(0xF0), 4);
  EXPECT_EQ(Utf8SequenceLength(0x80), 0);
  EXPECT_EQ(Utf8SequenceLength(0xC1), 0);
  EXPECT_EQ(Utf8SequenceLength(0xF8), 0);
}

}  // namespace
}  // namespace kavsol
