// Console presentation: the banner, the progress indicator, Yes/Quit questions, the cursor,
// and the upper-casing and trimming applied to names.
#include "shell/console.h"

#include <cmath>
#include <cstdio>

#include "platform/cp866.h"
#include "shell/messages.h"
#include "shell/program.h"

namespace kavsol {

uint8_t ProgressStyle = kBarPercent;

namespace {

// Raised by every ProgressBar call, whatever the style; the spinner shows it.
uint8_t SpinnerCounter = 0;

constexpr char kUpperHalfBlock = '\xDF';  // ▀
constexpr char kFullBlock = '\xDB';       // █
constexpr char kDarkShade = '\xB2';       // ▓
constexpr char kLightShade = '\xB0';      // ░

constexpr int kTitleWidth = 67;
constexpr int kFrameWidth = 6;

// The four cells of the bar for fractions below 0.99, by the first threshold the fraction
// is below.
struct BarStep {
  double below;
  char cells[5];
};
constexpr BarStep kBarSteps[] = {
    {0.13, {kLightShade, kLightShade, kLightShade, kLightShade, 0}},
    {0.25, {kDarkShade, kLightShade, kLightShade, kLightShade, 0}},
    {0.38, {kFullBlock, kLightShade, kLightShade, kLightShade, 0}},
    {0.50, {kFullBlock, kDarkShade, kLightShade, kLightShade, 0}},
    {0.63, {kFullBlock, kFullBlock, kLightShade, kLightShade, 0}},
    {0.75, {kFullBlock, kFullBlock, kDarkShade, kLightShade, 0}},
    {0.88, {kFullBlock, kFullBlock, kFullBlock, kLightShade, 0}},
    {0.99, {kFullBlock, kFullBlock, kFullBlock, kDarkShade, 0}},
};
constexpr double kFullBar = 0.99;

Text BarCells(double fraction) {
  for (const BarStep& step : kBarSteps) {
    if (fraction < step.below) return step.cells;
  }
  return Text(4, kFullBlock);
}

Text PercentText(double fraction) {
  // Half a percent rounds away from zero.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%3d%%", static_cast<int>(std::round(fraction * 100.0)));
  return buffer;
}

void WriteColored(const Text& text, uint8_t foreground, uint8_t background) {
  Host().SetTextColor(foreground, background);
  Host().ConsoleWrite(text);
}

}  // namespace

Text VersionText() {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%2.1f", (ProgramVersion - 10000) / 1000.0);
  return buffer;
}

Text BuildText() {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%2d", (ProgramVersion - 1000) % 100);
  return buffer;
}

Text CreditLine() {
  return InChosenLanguage("A compressor for single files", "Сжатие одиночных файлов");
}

Text BannerTitle() {
  Text title = InChosenLanguage("  KAVSOL  (version ", "  KAVSOL  (версия ");
  title += VersionText();
  title += InChosenLanguage(", build ", ", билд ");
  title += BuildText();
  title += "). ";
  title += CreditLine();
  title.resize(kTitleWidth, ' ');
  return title;
}

void ShowBanner() {
  const Text frame(kFrameWidth, kUpperHalfBlock);
  WriteText("\r\n");
  WriteColored(frame, kLightGrey, kBlue);
  WriteColored(BannerTitle(), kGreen, kBlack);
  WriteColored(frame, kLightGrey, kBlue);
  WriteColored("\r\n", kRed, kBlack);
  WriteColored(frame + Text(kTitleWidth, ' ') + frame, kRed, kBlack);
  WriteColored("\r\n", kLightGrey, kBlack);
  Host().FlushConsole();
}

Text ProgressText(uint8_t style, uint8_t spinnerCounter, double fraction) {
  // Callers pass a share of a file; anything outside 0..1 (or not a number) is clamped so
  // that the indicator keeps its width.
  if (!(fraction >= 0.0)) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  switch (style) {
    case kPercent:
      return PercentText(fraction);
    case kSpinner: {
      static constexpr char kSpinnerSigns[] = {'-', '\\', '|', '/'};
      return Text(1, kSpinnerSigns[(spinnerCounter % 16) / 4]);
    }
    case kBar:
      return BarCells(fraction);
    case kBarPercent:
      if (fraction >= kFullBar) return Text(4, kFullBlock) + "100%";
      return BarCells(fraction) + PercentText(fraction);
    default:
      return "    ";
  }
}

void ProgressBar(int column, int row, const Text& text, double fraction) {
  ++SpinnerCounter;
  Host().SetCursor(column, row);
  WriteText(text.empty() ? ProgressText(ProgressStyle, SpinnerCounter, fraction) : text);
  Host().FlushConsole();
}

Answer QuestionPrompt(int column, int row, const Text& question, bool saveScreen) {
  Platform& host = Host();
  host.SetCursorVisible(false);
  ScreenCopy copy;
  if (saveScreen) copy = host.SaveScreen();
  host.SetCursor(column, row);
  WriteText(question + " ?");
  if (RussianTexts) {
    WriteText(Utf8ToCp866(" (Д)а,(Y)es") + "/" + Utf8ToCp866("(В)ыход,(Q)uit"));
  } else {
    WriteText(" (Y)es/(Q)uit");
  }
  host.FlushConsole();

  Answer answer = Answer::kQuit;
  for (;;) {
    const int key = host.ReadKey();
    if (key == kEndOfInput) break;  // no key can come any more: the safe answer
    if (key == 'Y' || key == 'y' || key == 0x84 || key == 0xA4) {  // 0x84 Д, 0xA4 д
      answer = Answer::kYes;
      break;
    }
    if (key == 'Q' || key == 'q' || key == 0x82 || key == 0xA2) {  // 0x82 В, 0xA2 в
      break;
    }
  }

  if (answer == Answer::kYes) {
    WriteText(InChosenLanguage(" - Yes", " - Да"));
  } else {
    WriteText(InChosenLanguage(" - Quit", " - Выход"));
  }
  host.FlushConsole();
  host.Delay(500);
  if (saveScreen) {
    host.RestoreScreen(copy);
    host.FlushConsole();
  }
  return answer;
}

Answer AskBelowCursor(const Text& question) {
  int column = 1;
  int row = 1;
  Host().GetCursor(column, row);
  if (row >= kScreenRows) {
    // No line below the last one: scroll the screen up first, keeping the cursor on its text.
    Host().SetCursor(column, kScreenRows);
    Host().ConsoleWrite("\n");
    row = kScreenRows - 1;
    Host().SetCursor(column, row);
  }
  return QuestionPrompt(1, row + 1, question, true);
}

void SetCursorVisible(bool on) { Host().SetCursorVisible(on); }

void WriteText(const Text& text) { WriteColored(text, kLightGrey, kBlack); }

void NewLine() { WriteText("\r\n"); }

// The same rule the platform matches host names by: a..z, а..п and р..я become capitals,
// every other character (ё among them) stays.
Text UpcaseText(const Text& text) { return Cp866Upper(text); }

Text TrimRight(const Text& text) {
  size_t length = text.size();
  while (length > 1 && text[length - 1] == ' ') --length;  // the first character always stays
  return text.substr(0, length);
}

}  // namespace kavsol
