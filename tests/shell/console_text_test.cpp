// Upper-casing, trimming and the progress indicator's texts.
#include <gtest/gtest.h>

#include <limits>

#include "shell/console.h"
#include "platform/cp866.h"
#include "shell/messages.h"

namespace kavsol {
namespace {

// Code page 866 keeps its small Cyrillic letters in two separate blocks, 0xA0 to 0xAF and 0xE0 to
// 0xEF, while the capitals run on from 0x80 to 0x9F. The shift is therefore 0x20 for the first
// half and 0x50 for the second, and each half has a line of its own below.
TEST(UpcaseText, LatinAndCyrillicLettersInCodePage866) {
  EXPECT_EQ(UpcaseText("pict.bmp"), "PICT.BMP");
  EXPECT_EQ(UpcaseText("c:\\Data\\tune.wav"), "C:\\DATA\\TUNE.WAV");
  EXPECT_EQ(UpcaseText(Utf8ToCp866("жаба и ящер")), Utf8ToCp866("ЖАБА И ЯЩЕР"));
  EXPECT_EQ(UpcaseText(Utf8ToCp866("абвгдежзийклмноп")), Utf8ToCp866("АБВГДЕЖЗИЙКЛМНОП"));
  EXPECT_EQ(UpcaseText(Utf8ToCp866("рстуфхцчшщъыьэюя")), Utf8ToCp866("РСТУФХЦЧШЩЪЫЬЭЮЯ"));
  EXPECT_EQ(UpcaseText(""), "");
}

TEST(UpcaseText, LeavesEveryOtherByteAlone) {
  // ё stays small; box characters, digits and signs do not change.
  EXPECT_EQ(UpcaseText(Utf8ToCp866("ё")), Utf8ToCp866("ё"));
  // The counter is an int because an 8-bit one would wrap at 255 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    // These three ranges are the complete set of bytes that may change. The letter ё, 0xF1, lies
    // outside them.
    const bool small = (b >= 'a' && b <= 'z') || (b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF);
    if (small) continue;
    const Text one(1, static_cast<char>(b));
    EXPECT_EQ(UpcaseText(one), one) << "byte " << b;
  }
}

// A text of blanks shrinks to one blank, not to nothing; only an empty text gives an empty result.
// Leading blanks stay.
TEST(TrimRight, KeepsTheFirstCharacter) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  const Case cases[] = {
      {"", ""},          {"   ", " "},       {" ", " "},        {"NAME", "NAME"},
      {"NAME   ", "NAME"}, {"  NAME ", "  NAME"}, {"A B  ", "A B"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimRight(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(ProgressText, EveryStyleAndThreshold) {
  struct Case {
    uint8_t style;
    double fraction;
    const char* drawn;  // UTF-8
  };
  // With the bar, 0.99 already reads 100%, so a full bar never stands beside 99%. The styles 0, 4
  // and 6 draw four blanks.
  const Case cases[] = {
      {kBarPercent, 0.0, "░░░░  0%"},   {kBarPercent, 0.129, "░░░░ 13%"},
      {kBarPercent, 0.131, "▓░░░ 13%"}, {kBarPercent, 0.25, "█░░░ 25%"},
      {kBarPercent, 0.45, "█▓░░ 45%"},  {kBarPercent, 0.5, "██░░ 50%"},
      {kBarPercent, 0.63, "██▓░ 63%"},  {kBarPercent, 0.749, "██▓░ 75%"},
      {kBarPercent, 0.75, "███░ 75%"},  {kBarPercent, 0.88, "███▓ 88%"},
      {kBarPercent, 0.986, "███▓ 99%"}, {kBarPercent, 0.99, "████100%"},
      {kBarPercent, 0.995, "████100%"}, {kBarPercent, 1.0, "████100%"},
      {kBar, 0.0, "░░░░"},              {kBar, 0.129, "░░░░"},
      {kBar, 0.13, "▓░░░"},             {kBar, 0.375, "█░░░"},
      {kBar, 0.38, "█▓░░"},             {kBar, 0.62, "██░░"},
      {kBar, 0.87, "███░"},             {kBar, 0.989, "███▓"},
      {kBar, 0.995, "████"},            {kPercent, 0.0, "  0%"},
      {kPercent, 0.004, "  0%"},        {kPercent, 0.005, "  1%"},
      {kPercent, 0.5, " 50%"},          {kPercent, 0.995, "100%"},
      {kPercent, 1.0, "100%"},          {0, 0.5, "    "},
      {4, 0.5, "    "},                 {6, 1.0, "    "},
  };
  for (const Case& c : cases) {
    // The drawings are converted to the code page first, so that one byte is compared for one
    // screen cell.
    EXPECT_EQ(ProgressText(c.style, 0, c.fraction), Utf8ToCp866(c.drawn))
        << "style " << int(c.style) << " fraction " << c.fraction;
  }
}

// The picture follows the counter divided by four, modulo four: 1 to 3 give "-", 4 to 7 a
// backslash, and 255 gives 63, remainder 3, which is "/".
TEST(ProgressText, SpinnerTurnsEveryFourCalls) {
  // The counter is raised before drawing, so the first call of a run draws with 1.
  const char* expected = "---\\\\\\\\||||////----";
  for (int call = 1; call <= 19; ++call) {
    EXPECT_EQ(ProgressText(kSpinner, static_cast<uint8_t>(call), 0.5), Text(1, expected[call - 1]))
        << "call " << call;
  }
  // The 8-bit counter wraps from 255 to 0 without a break in the pattern.
  EXPECT_EQ(ProgressText(kSpinner, 255, 0), "/");
  EXPECT_EQ(ProgressText(kSpinner, 0, 0), "-");
}

// Fractions below 0 and above 1 are held at the ends, since a longer number would push the text
// past its cells. A NaN counts as 0; it fails every ordered comparison, so limits alone may let it
// through.
TEST(ProgressText, FractionsOutsideTheFileKeepTheWidth) {
  EXPECT_EQ(ProgressText(kBarPercent, 0, -0.5), Utf8ToCp866("░░░░  0%"));
  EXPECT_EQ(ProgressText(kPercent, 0, 7.0), "100%");
  EXPECT_EQ(ProgressText(kPercent, 0, std::numeric_limits<double>::quiet_NaN()), "  0%");
}

TEST(Banner, TitleIsSixtySevenCharactersInBothLanguages) {
  for (bool russian : {false, true}) {
    // The language is a global that the text functions read when called, so it is set before the
    // title is built.
    RussianTexts = russian;
    const Text title = BannerTitle();
    EXPECT_EQ(title.size(), 67u);
    const Text start = russian ? Utf8ToCp866("  KAVSOL  (версия 0.6, билд  2). ")
                               : Text("  KAVSOL  (version 0.6, build  2). ");
    EXPECT_EQ(title.substr(0, start.size()), start);
    EXPECT_EQ(title.substr(start.size(), CreditLine().size()), CreditLine());
    // Trimming leaves exactly the start and the credit, which proves that the rest of the 67
    // characters is blank padding.
    EXPECT_EQ(TrimRight(title), start + CreditLine());
    EXPECT_EQ(title.find('_'), Text::npos);
  }
  // Put back to English, because later tests in the same process share this global.
  RussianTexts = false;
  EXPECT_EQ(VersionText(), "0.6");
  EXPECT_EQ(BuildText(), " 2");
}

}  // namespace
}  // namespace kavsol
