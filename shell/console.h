// Console presentation: the banner, the progress indicator, Yes/Quit questions, the cursor,
// and the text operations every part applies to names.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kavsol {

// What ProgressBar draws when it is given no text.
inline constexpr uint8_t kPercent = 1;
inline constexpr uint8_t kSpinner = 2;
inline constexpr uint8_t kBar = 3;
inline constexpr uint8_t kBarPercent = 5;
extern uint8_t ProgressStyle;

enum class Answer : uint8_t { kYes = 1, kQuit = 16 };

void ShowBanner();
// The banner's title line: name, version, build and the credit line, 67 characters.
Text BannerTitle();
// The maker's credit line, as the banner and the help screen show it.
Text CreditLine();
// The version with one decimal ("0.6") and the build in two columns (" 2").
Text VersionText();
Text BuildText();
// Draws at (column, row): `text` when it is not empty, else the indicator for `fraction`
// in the current ProgressStyle. Raises the spinner counter on every call.
void ProgressBar(int column, int row, const Text& text, double fraction);
// The indicator text ProgressBar would draw (for tests and the transcript).
Text ProgressText(uint8_t style, uint8_t spinnerCounter, double fraction);
// Asks `question` with the Yes and Quit labels at (column, row); waits for an answer key.
Answer QuestionPrompt(int column, int row, const Text& question, bool saveScreen);
// The usual place of every question: column 1 of the line below the cursor, screen saved.
Answer AskBelowCursor(const Text& question);
void SetCursorVisible(bool on);

// Plain console output in light grey on black at the cursor.
void WriteText(const Text& text);
void NewLine();

Text UpcaseText(const Text& text);
Text TrimRight(const Text& text);

}  // namespace kavsol
