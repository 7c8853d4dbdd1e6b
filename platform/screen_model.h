// The 80 x 25 text screen as cells, cursor and colour, with the line transcript made from it.
//
// Algorithm
//   The program draws on this model exactly as on the text screen of a PC: characters go to
//   the cursor in the current colour, '\r' returns to column 1, '\n' goes one row down (the
//   column stays), writing in column 80 wraps at once to column 1 of the next row, and a move
//   below row 25 scrolls everything up by one row. Copies of the whole screen are saved and
//   put back for questions.
//
//   When nobody sees the screen (standard output is a file or a pipe) the model also writes a
//   transcript: every screen line appears once, as it stands when it is ended. A line is
//   ended when the cursor leaves it by '\n' or by wrapping; it is written (trailing blanks
//   trimmed, then a newline) when a character is drawn on another line, before a key is
//   awaited, or when it would be lost. Until then, coming back to it with SetCursor takes
//   the end back: a line scrolled up to make room below it (for a question, or for the
//   progress indicator at the bottom of the screen) is still written once, with its final
//   text. A line that wrapped is written whole with no newline: the next line goes on with
//   it. A line that is about to be lost without an end (scrolled off the top, cleared,
//   replaced by a restored copy, or left at the end of the program) is written as it stands
//   when it holds text not written yet: so a question, which the restored copy removes,
//   appears as its line with the answer's echo, and a progress line only with its last text.
#pragma once

#include <array>
#include <deque>
#include <string>

#include "platform/platform.h"

namespace kavsol {

class ScreenModel {
 public:
  using Row = std::array<ScreenCell, kScreenColumns>;

  ScreenModel();

  // ---- Drawing ------------------------------------------------------------------------
  void Write(const Text& text);
  void SetColor(uint8_t foreground, uint8_t background);
  uint8_t Color() const { return color_; }
  void GetCursor(int& column, int& row) const;
  void SetCursor(int column, int row);  // clamped to the screen
  // Blank cells in the current colour, cursor at (1, 1).
  void Clear();
  ScreenCopy Save() const;
  void Restore(const ScreenCopy& copy);

  // ---- Reading the screen -------------------------------------------------------------
  const ScreenCell& Cell(int column, int row) const;  // 1-based
  // The characters of a row with trailing blanks removed (code page 866).
  Text RowText(int row) const;
  // Rows moved off the top since the model was made: the terminal mirror counts lines by it.
  // Row r of the screen is line ScrollCount() + r of everything shown.
  int64_t ScrollCount() const { return scrolls_; }
  // A line that has moved off the top, while it is among the last kKeptLines; else null.
  // The terminal mirror draws from it the lines that came and went between two flushes.
  const Row* ScrolledLine(int64_t line) const;
  static constexpr int64_t kKeptLines = 512;
  // Times the screen was cleared since the model was made, and ScrollCount at the last one.
  int64_t ClearCount() const { return clears_; }
  int64_t ScrollCountAtClear() const { return scrollsAtClear_; }

  // The text of the cursor's row while it holds text not yet in the transcript (a question
  // waiting for its key, the progress), else "".
  Text OpenLine() const;
  // Puts a line of its own just above the cursor's row, the rows above moving up by one (the
  // top one off the screen), so that the text the cursor is on stays where it is.
  void InsertLineAbove(const Text& text);

  // ---- Transcript ---------------------------------------------------------------------
  // Writes the ended lines (before a key is awaited).
  void EmitEndedLines();
  // The program ends: writes the ended lines, then every line with text not written yet.
  void EmitRemainingLines();
  // Transcript text produced since the last call (code page 866).
  std::string TakeTranscript();

 private:
  struct RowState {
    bool emitted = false;  // the row's present contents are in the transcript
    bool ended = false;    // left by '\n' or a wrap, not yet written
    bool wraps = false;    // ended by a wrap: written whole, without a newline
  };
  void PutChar(uint8_t ch);
  void LineFeed();
  void Scroll();
  void Emit(int rowIndex);
  void EmitIfLost(int rowIndex);
  void CloseOpenLine();
  Row BlankRow() const;
  bool RowBlank(int rowIndex) const;

  std::array<Row, kScreenRows> cells_;
  std::array<RowState, kScreenRows> state_;
  bool endedWaiting_ = false;  // some row may be ended and not written yet
  int column_ = 1;
  int row_ = 1;
  uint8_t color_ = 0x07;
  int64_t scrolls_ = 0;
  int64_t clears_ = 0;
  int64_t scrollsAtClear_ = 0;
  int openRow_ = -1;  // the row a wrapped line written without its newline goes on in
  std::string transcript_;
  std::deque<Row> scrolledOff_;  // the last lines moved off the top, the newest at the back
};

}  // namespace kavsol
