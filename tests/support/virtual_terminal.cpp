// Test support: a small terminal that replays a program's terminal output.
#include "virtual_terminal.h"

#include <algorithm>
#include <cstdlib>

namespace kavsol::test {

namespace {

// Cells are joined whole, so a multi-byte glyph stays intact. Only spaces at the end go, and a
// space the program wrote there is trimmed just like a cell never written.
std::string Trimmed(const std::vector<std::string>& cells) {
  std::string line;
  for (const std::string& cell : cells) line += cell;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Skips `index` semicolons, then lets atoi stop at the next one: for "12;40", index 1 gives 40. A
// missing, empty or zero field gives `fallback`.
int Parameter(const std::string& parameters, size_t index, int fallback) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = parameters.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  const int value = std::atoi(parameters.c_str() + start);
  return value == 0 ? fallback : value;
}

}  // namespace

VirtualTerminal::VirtualTerminal(int columns, int rows)
    : columns_(columns), rows_(rows),
      cells_(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(columns), " ")) {}

// The column is left alone; returning to column 0 is up to '\r' or the wrap in Put. On the bottom
// row the top line moves to history_ and a blank row is added, so cells_ keeps rows_ rows and row_
// stays valid.
void VirtualTerminal::LineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  history_.push_back(Trimmed(cells_.front()));
  cells_.erase(cells_.begin());
  cells_.emplace_back(static_cast<size_t>(columns_), " ");
}

void VirtualTerminal::Put(const std::string& glyph) {
  // The wrap is delayed until another glyph arrives. With 80 columns, the 80th glyph leaves the
  // cursor at column 79, so a following "\r\n" moves down one row, not two.
  if (pendingWrap_) {
    pendingWrap_ = false;
    column_ = 0;
    LineFeed();
  }
  cells_[static_cast<size_t>(row_)][static_cast<size_t>(column_)] = glyph;
  if (column_ + 1 < columns_) {
    ++column_;
  } else {
    pendingWrap_ = true;
  }
}

void VirtualTerminal::Sequence(const std::string& parameters, char final) {
  const bool privateMode = !parameters.empty() && parameters[0] == '?';
  const int n = privateMode ? 0 : Parameter(parameters, 0, 1);
  // Colour and mode sequences keep a delayed wrap; any other final byte cancels it, since the next
  // glyph must land at the cursor.
  pendingWrap_ = pendingWrap_ && (final == 'm' || final == 'h' || final == 'l');
  switch (final) {
    case 'A': row_ = std::max(0, row_ - n); break;
    case 'B': row_ = std::min(rows_ - 1, row_ + n); break;
    case 'C': column_ = std::min(columns_ - 1, column_ + n); break;
    case 'D': column_ = std::max(0, column_ - n); break;
    case 'H':
      ++absoluteMoves;
      // Positions arrive 1-based and are clamped to the screen: "5;10" gives row 4, column 9, and
      // no parameters give the top left corner.
      row_ = std::clamp(Parameter(parameters, 0, 1) - 1, 0, rows_ - 1);
      column_ = std::clamp(Parameter(parameters, 1, 1) - 1, 0, columns_ - 1);
      break;
    case 'J': {
      const int mode = parameters.empty() ? 0 : std::atoi(parameters.c_str());
      for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
          // The cursor's own cell counts as after it. Erasing leaves the cursor where it is.
          const bool after = r > row_ || (r == row_ && c >= column_);
          if (mode == 2 || (mode == 0 && after)) cells_[static_cast<size_t>(r)][static_cast<size_t>(c)] = " ";
        }
      }
      break;
    }
    case 'K':
      for (int c = column_; c < columns_; ++c) cells_[static_cast<size_t>(row_)][static_cast<size_t>(c)] = " ";
      break;
    case 'm': break;
    case 'h':
    case 'l':
      if (parameters == "?25") {
        cursorVisible_ = final == 'h';
      } else {
        ++unknownSequences;
      }
      break;
    default: ++unknownSequences; break;
  }
}

void VirtualTerminal::Feed(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B) {
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t end = i + 2;
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x40 ||
                                      static_cast<unsigned char>(bytes[end]) > 0x7E)) {
          ++end;
        }
        // Nothing is carried over to the next call, so a sequence must arrive whole in one Feed;
        // an unfinished one at the end is dropped uncounted.
        if (end >= bytes.size()) return;
        Sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else {
        ++unknownSequences;
        i += 2;
      }
      continue;
    }
    if (byte == '\r') {
      column_ = 0;
      pendingWrap_ = false;
      ++i;
    } else if (byte == '\n') {
      pendingWrap_ = false;
      LineFeed();
      ++i;
    } else if (byte == '\b') {
      column_ = std::max(0, column_ - 1);
      pendingWrap_ = false;
      ++i;
    } else if (byte < 0x20) {
      ++i;  // other controls (bell...) show nothing
    } else {
      size_t length = 1;
      // The lead byte alone sets the glyph's length, and each glyph takes one cell.
      if (byte >= 0xF0) {
        length = 4;
      } else if (byte >= 0xE0) {
        length = 3;
      } else if (byte >= 0xC0) {
        length = 2;
      }
      Put(bytes.substr(i, length));
      i += length;
    }
  }
}

std::string VirtualTerminal::Line(int row) const {
  if (row < 0 || row >= rows_) return std::string();
  return Trimmed(cells_[static_cast<size_t>(row)]);
}

std::vector<std::string> VirtualTerminal::AllLines() const {
  std::vector<std::string> lines = history_;
  // Blank lines between text are kept, so later lines hold their positions.
  for (int r = 0; r < rows_; ++r) lines.push_back(Line(r));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace kavsol::test
