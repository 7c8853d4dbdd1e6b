// Mirrors the screen model on a real terminal with ANSI sequences.
//
// Algorithm
//   The terminal is not 25 rows and the program does not own it, so rows are never
//   addressed absolutely. Every screen row stands on a terminal line counted from the line
//   where the program started, shifted by the rows the model has scrolled; the mirror keeps
//   what it last drew on those lines and where it left the terminal's cursor. A sync draws
//   only the cells that differ, reaching them with relative moves: up and down within lines
//   already made, "\r\n" to make new ones below (which lets the terminal scroll by itself).
//   A question that the program removes by restoring the screen is thus erased in place, and
//   the progress indicator is redrawn over itself. Clearing the screen clears the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen_model.h"

namespace kavsol {

class TerminalMirror {
 public:
  // Without `colours` (NO_COLOR) no colour sequence is ever written.
  explicit TerminalMirror(bool colours = true);

  // The terminal has been used by others (a stop and continue): nothing of the screen is on
  // it any more and its cursor stands at the start of a fresh line. The next sync draws the
  // whole screen again from there.
  void Restart();
  // The terminal's cursor is at column 1.
  bool AtLineStart() const { return column_ == 1; }

  // The bytes (UTF-8 and ANSI sequences) that make the terminal show the model, with the
  // cursor where the model has it and shown or hidden as asked.
  std::string Sync(const ScreenModel& screen, bool cursorVisible);

  // The bytes that leave the terminal in its normal state at the end: colours reset.
  std::string Finish() const;

 private:
  using Row = ScreenModel::Row;

  // Draws the cells of `line` that differ from what it shows, and notes them as shown.
  void DrawLine(std::string& out, int64_t line, const Row& cells, Row& shown);
  void MoveTo(std::string& out, int64_t line, int column);
  void SetColor(std::string& out, uint8_t color);

  std::array<Row, kScreenRows> shown_;  // lines shownBase_ + 1 .. shownBase_ + 25
  int64_t shownBase_ = 0;
  int64_t clears_ = 0;
  int64_t line_ = 1;      // the terminal cursor's line
  int64_t lastLine_ = 1;  // the last line made on the terminal
  int column_ = 1;        // 1..80, or 81 after writing in column 80 (position not relied on)
  int color_ = -1;        // colour the terminal draws in; -1 unknown
  int cursorVisible_ = -1;
  bool colours_ = true;
};

}  // namespace kavsol
