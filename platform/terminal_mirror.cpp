// Mirrors the screen model on a real terminal with ANSI sequences and relative moves.
#include "platform/terminal_mirror.h"

#include <cstdio>

#include "platform/cp866.h"

namespace kavsol {

namespace {

// The PC's colour numbers in ANSI order: PC 1 is blue, ANSI 4 is blue, and so on.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

ScreenCell BlankCell() { return ScreenCell{' ', 0x07}; }

// Cells that look the same: a blank shows only its background.
bool LookSame(const ScreenCell& a, const ScreenCell& b) {
  if (a.ch != b.ch) return false;
  if (a.ch == ' ') return (a.color >> 4) == (b.color >> 4);
  return a.color == b.color;
}

void AppendSequence(std::string& out, int count, char final) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "\x1b[%d%c", count, final);
  out += buffer;
}

}  // namespace

TerminalMirror::TerminalMirror(bool colours) : colours_(colours) {
  for (Row& row : shown_) row.fill(BlankCell());
}

void TerminalMirror::Restart() {
  for (Row& row : shown_) row.fill(BlankCell());
  line_ = lastLine_ = shownBase_ + 1;
  column_ = 1;
  color_ = -1;
  cursorVisible_ = -1;
}

void TerminalMirror::SetColor(std::string& out, uint8_t color) {
  if (color_ == color) return;
  if (!colours_) {
    color_ = color;
    return;
  }
  const int foreground = color & 0x0F;
  const int background = color >> 4;
  // Light grey on black is the terminal's own default colours, whatever its theme.
  std::string sequence = "\x1b[0";
  if (foreground != 7) {
    sequence += ';' + std::to_string(foreground < 8 ? 30 + kAnsiOfPc[foreground]
                                                    : 90 + kAnsiOfPc[foreground - 8]);
  }
  if (background != 0) {
    sequence += ';' + std::to_string(background < 8 ? 40 + kAnsiOfPc[background]
                                                    : 100 + kAnsiOfPc[background - 8]);
  }
  out += sequence + "m";
  color_ = color;
}

void TerminalMirror::MoveTo(std::string& out, int64_t line, int column) {
  if (line < line_) {
    AppendSequence(out, static_cast<int>(line_ - line), 'A');
  } else if (line > line_) {
    const int64_t within = (line <= lastLine_ ? line : lastLine_) - line_;
    if (within > 0) AppendSequence(out, static_cast<int>(within), 'B');
    for (int64_t l = lastLine_; l < line; ++l) {  // new lines below the last one
      out += "\r\n";
      column_ = 1;
    }
    if (line > lastLine_) lastLine_ = line;
  }
  line_ = line;
  if (column == column_) return;
  if (column == 1) {
    out += '\r';
  } else if (column_ > kScreenColumns) {
    out += '\r';
    AppendSequence(out, column - 1, 'C');
  } else if (column > column_) {
    AppendSequence(out, column - column_, 'C');
  } else {
    AppendSequence(out, column_ - column, 'D');
  }
  column_ = column;
}

void TerminalMirror::DrawLine(std::string& out, int64_t line, const Row& cells, Row& shown) {
  int first = -1;
  int last = -1;
  for (int c = 0; c < kScreenColumns; ++c) {
    if (!LookSame(cells[c], shown[c])) {
      if (first < 0) first = c;
      last = c;
    }
  }
  if (first < 0) return;
  // Blanks on the default background up to the end of the line are erased in one go.
  int drawnEnd = last;
  int blankFrom = kScreenColumns;
  while (blankFrom > 0 && cells[blankFrom - 1].ch == ' ' && (cells[blankFrom - 1].color >> 4) == 0) {
    --blankFrom;
  }
  if (blankFrom <= last) drawnEnd = blankFrom - 1;
  MoveTo(out, line, first + 1);
  for (int c = first; c <= drawnEnd; ++c) {
    SetColor(out, cells[c].color);
    out += Cp866ToUtf8(std::string(1, static_cast<char>(cells[c].ch)));
    shown[c] = cells[c];
    ++column_;
  }
  if (drawnEnd < last) {
    if (drawnEnd >= first) MoveTo(out, line, drawnEnd + 2);
    SetColor(out, 0x07);
    out += "\x1b[K";
    for (int c = drawnEnd + 1; c < kScreenColumns; ++c) shown[c] = cells[c];
  }
}

std::string TerminalMirror::Sync(const ScreenModel& screen, bool cursorVisible) {
  std::string out;
  if (screen.ClearCount() != clears_) {
    clears_ = screen.ClearCount();
    out += colours_ ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[H\x1b[2J";
    color_ = 0x07;
    for (Row& row : shown_) row.fill(BlankCell());
    shownBase_ = screen.ScrollCountAtClear();
    line_ = lastLine_ = shownBase_ + 1;
    column_ = 1;
  }
  const int64_t base = screen.ScrollCount();
  if (base > shownBase_) {
    // Lines that came and went since the last sync are drawn first, in their place.
    for (int64_t line = shownBase_ + 1; line <= base; ++line) {
      const ScreenModel::Row* cells = screen.ScrolledLine(line);
      if (cells == nullptr) continue;
      const int64_t r = line - shownBase_ - 1;
      Row blank;
      blank.fill(BlankCell());
      DrawLine(out, line, *cells, r < kScreenRows ? shown_[static_cast<size_t>(r)] : blank);
    }
    // What scrolled off the model stays as it is on the terminal.
    const int64_t shift = base - shownBase_;
    for (int r = 0; r < kScreenRows; ++r) {
      if (r + shift < kScreenRows) {
        shown_[r] = shown_[r + shift];
      } else {
        shown_[r].fill(BlankCell());
      }
    }
    shownBase_ = base;
  }
  if (cursorVisible_ != 0 && !cursorVisible) {  // no cursor flickering over the drawing
    out += "\x1b[?25l";
    cursorVisible_ = 0;
  }
  for (int r = 0; r < kScreenRows; ++r) {
    Row cells;
    for (int c = 0; c < kScreenColumns; ++c) cells[c] = screen.Cell(c + 1, r + 1);
    DrawLine(out, base + r + 1, cells, shown_[r]);
  }
  int column = 1;
  int row = 1;
  screen.GetCursor(column, row);
  MoveTo(out, base + row, column);
  if (cursorVisible_ != 1 && cursorVisible) {
    out += "\x1b[?25h";
    cursorVisible_ = 1;
  }
  return out;
}

std::string TerminalMirror::Finish() const { return colours_ ? "\x1b[0m" : ""; }

}  // namespace kavsol
