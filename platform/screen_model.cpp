// The 80 x 25 text screen model and its line transcript.
#include "platform/screen_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kavsol {

namespace {

// A cell is two bytes and nothing else, so two rows are alike exactly when their bytes are.
static_assert(sizeof(ScreenCell) == 2 && std::is_trivially_copyable_v<ScreenCell>);

bool SameCells(const ScreenModel::Row& a, const ScreenModel::Row& b) {
  return std::memcmp(a.data(), b.data(), sizeof(ScreenCell) * a.size()) == 0;
}

}  // namespace

ScreenModel::ScreenModel() { cells_.fill(BlankRow()); }

ScreenModel::Row ScreenModel::BlankRow() const {
  Row row;
  row.fill(ScreenCell{' ', color_});
  return row;
}

bool ScreenModel::RowBlank(int rowIndex) const {
  // Four cells to a word, their characters compared at once and their colours masked off:
  // the end of a run asks this of every row not written yet, most of them blank.
  using Four = std::array<ScreenCell, 4>;
  static_assert(sizeof(Four) == sizeof(uint64_t) && kScreenColumns % 4 == 0);
  constexpr ScreenCell kBlank{' ', 0};
  constexpr ScreenCell kCharacter{0xFF, 0};
  constexpr auto kBlanks = std::bit_cast<uint64_t>(Four{kBlank, kBlank, kBlank, kBlank});
  constexpr auto kCharacters =
      std::bit_cast<uint64_t>(Four{kCharacter, kCharacter, kCharacter, kCharacter});
  const Row& row = cells_[rowIndex];
  for (size_t column = 0; column < row.size(); column += 4) {
    uint64_t four = 0;
    std::memcpy(&four, &row[column], sizeof four);
    if ((four & kCharacters) != kBlanks) return false;
  }
  return true;
}

void ScreenModel::Write(const Text& text) {
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const auto ch = static_cast<uint8_t>(text[i]);
    if (ch == '\r') {
      column_ = 1;
      ++i;
    } else if (ch == '\n') {
      LineFeed();
      ++i;
    } else if (column_ < kScreenColumns) {
      // The characters up to a line end or the last column go in as PutChar puts them, one
      // after another in the row, none of them wrapping: the lines ended before are written
      // once, and the row is marked once.
      size_t end = i + 1;
      const size_t room = static_cast<size_t>(kScreenColumns - column_);
      while (end < size && end - i < room && text[end] != '\r' && text[end] != '\n') ++end;
      EmitEndedLines();
      const int r = row_ - 1;
      for (size_t k = i; k < end; ++k) {
        const auto character = static_cast<uint8_t>(text[k]);
        cells_[r][static_cast<size_t>(column_ - 1)] = ScreenCell{character, color_};
        ++column_;
      }
      state_[r].emitted = false;
      i = end;
    } else {
      PutChar(ch);  // the last column: the cursor wraps
      ++i;
    }
  }
}

void ScreenModel::PutChar(uint8_t ch) {
  EmitEndedLines();
  const int r = row_ - 1;
  cells_[r][column_ - 1] = ScreenCell{ch, color_};
  state_[r].emitted = false;
  if (column_ < kScreenColumns) {
    ++column_;
    return;
  }
  // The last column: the cursor wraps to the next line at once, as on the PC screen.
  state_[r].ended = true;
  state_[r].wraps = true;
  endedWaiting_ = true;
  column_ = 1;
  if (row_ < kScreenRows) {
    ++row_;
  } else {
    Scroll();
  }
}

void ScreenModel::LineFeed() {
  RowState& state = state_[row_ - 1];
  if (!state.emitted) {
    state.ended = true;
    state.wraps = false;
    endedWaiting_ = true;
  }
  if (row_ < kScreenRows) {
    ++row_;
  } else {
    Scroll();
  }
}

void ScreenModel::Scroll() {
  EmitIfLost(0);
  scrolledOff_.push_back(cells_[0]);
  if (static_cast<int64_t>(scrolledOff_.size()) > kKeptLines) scrolledOff_.pop_front();
  for (int r = 0; r + 1 < kScreenRows; ++r) {
    cells_[r] = cells_[r + 1];
    state_[r] = state_[r + 1];
  }
  cells_[kScreenRows - 1] = BlankRow();
  state_[kScreenRows - 1] = RowState{};
  if (openRow_ > 0) --openRow_;
  ++scrolls_;
}

void ScreenModel::SetColor(uint8_t foreground, uint8_t background) {
  color_ = static_cast<uint8_t>((foreground & 0x0F) | ((background & 0x0F) << 4));
}

void ScreenModel::GetCursor(int& column, int& row) const {
  column = column_;
  row = row_;
}

void ScreenModel::SetCursor(int column, int row) {
  column_ = std::clamp(column, 1, kScreenColumns);
  row_ = std::clamp(row, 1, kScreenRows);
  RowState& state = state_[row_ - 1];
  if (state.ended) {  // back on a line not yet written: it is not ended after all
    state.ended = false;
    state.wraps = false;
  }
}

void ScreenModel::Clear() {
  EmitEndedLines();
  for (int r = 0; r < kScreenRows; ++r) EmitIfLost(r);
  for (int r = 0; r < kScreenRows; ++r) {
    cells_[r] = BlankRow();
    state_[r] = RowState{};
  }
  column_ = 1;
  row_ = 1;
  ++clears_;
  scrollsAtClear_ = scrolls_;
}

ScreenCopy ScreenModel::Save() const {
  ScreenCopy copy;
  copy.cells.resize(static_cast<size_t>(kScreenColumns * kScreenRows));
  auto to = copy.cells.begin();
  for (const Row& row : cells_) to = std::copy(row.begin(), row.end(), to);
  copy.column = column_;
  copy.row = row_;
  return copy;
}

void ScreenModel::Restore(const ScreenCopy& copy) {
  if (copy.cells.size() != static_cast<size_t>(kScreenColumns * kScreenRows)) return;
  EmitEndedLines();
  for (int r = 0; r < kScreenRows; ++r) {
    Row saved;
    std::copy_n(copy.cells.begin() + r * kScreenColumns, kScreenColumns, saved.begin());
    if (SameCells(saved, cells_[r])) continue;
    EmitIfLost(r);
    cells_[r] = saved;
    // A line that comes back with text was on the screen before the copy was taken and has
    // had its turn; a blank one is a fresh line again.
    state_[r] = RowState{};
    state_[r].emitted = !RowBlank(r);
  }
  column_ = std::clamp(copy.column, 1, kScreenColumns);
  row_ = std::clamp(copy.row, 1, kScreenRows);
}

const ScreenModel::Row* ScreenModel::ScrolledLine(int64_t line) const {
  const int64_t first = scrolls_ - static_cast<int64_t>(scrolledOff_.size()) + 1;
  if (line < first || line > scrolls_) return nullptr;
  return &scrolledOff_[static_cast<size_t>(line - first)];
}

const ScreenCell& ScreenModel::Cell(int column, int row) const {
  return cells_[std::clamp(row, 1, kScreenRows) - 1][std::clamp(column, 1, kScreenColumns) - 1];
}

Text ScreenModel::RowText(int row) const {
  const Row& cells = cells_[std::clamp(row, 1, kScreenRows) - 1];
  size_t length = cells.size();
  while (length > 0 && cells[length - 1].ch == ' ') --length;
  Text text(length, ' ');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(cells[i].ch);
  return text;
}

Text ScreenModel::OpenLine() const {
  const int r = row_ - 1;
  if (state_[r].emitted || RowBlank(r)) return Text();
  return RowText(row_);
}

void ScreenModel::InsertLineAbove(const Text& text) {
  Row line = BlankRow();
  for (size_t c = 0; c < text.size() && c < line.size(); ++c) {
    line[c] = ScreenCell{static_cast<uint8_t>(text[c]), color_};
  }
  // Above the whole of the cursor's line: a line that wrapped began a row higher.
  int at = row_ - 1;
  if (openRow_ == at && at >= 1) --at;
  scrolledOff_.push_back(at == 0 ? line : cells_[0]);
  if (static_cast<int64_t>(scrolledOff_.size()) > kKeptLines) scrolledOff_.pop_front();
  ++scrolls_;
  if (at == 0) {
    // No row above: the line goes straight to what has moved off the top.
    CloseOpenLine();
    Text trimmed = text;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    transcript_ += trimmed + "\n";
    return;
  }
  EmitIfLost(0);
  for (int r = 0; r + 1 < at; ++r) {
    cells_[r] = cells_[r + 1];
    state_[r] = state_[r + 1];
  }
  cells_[at - 1] = line;
  state_[at - 1] = RowState{};
  state_[at - 1].ended = true;
  endedWaiting_ = true;
}

void ScreenModel::Emit(int rowIndex) {
  RowState& state = state_[rowIndex];
  // A wrapped line written before goes on only in the row it wrapped into.
  if (openRow_ >= 0 && openRow_ != rowIndex) transcript_.push_back('\n');
  openRow_ = state.wraps ? rowIndex + 1 : -1;
  if (state.wraps) {
    for (const ScreenCell& cell : cells_[rowIndex]) transcript_.push_back(static_cast<char>(cell.ch));
  } else {
    transcript_ += RowText(rowIndex + 1);
    transcript_.push_back('\n');
  }
  state.emitted = true;
  state.ended = false;
  state.wraps = false;
}

void ScreenModel::EmitIfLost(int rowIndex) {
  const RowState& state = state_[rowIndex];
  if (state.ended || (!state.emitted && !RowBlank(rowIndex))) Emit(rowIndex);
  if (openRow_ == rowIndex) CloseOpenLine();  // the line it went on in is gone
}

void ScreenModel::CloseOpenLine() {
  if (openRow_ < 0) return;
  transcript_.push_back('\n');
  openRow_ = -1;
}

void ScreenModel::EmitEndedLines() {
  if (!endedWaiting_) return;  // asked before every character: mostly nothing to do
  for (int r = 0; r < kScreenRows; ++r) {
    if (state_[r].ended) Emit(r);
  }
  endedWaiting_ = false;
}

void ScreenModel::EmitRemainingLines() {
  EmitEndedLines();
  for (int r = 0; r < kScreenRows; ++r) {
    if (!state_[r].emitted && !RowBlank(r)) {
      state_[r].wraps = false;
      Emit(r);
    }
  }
  CloseOpenLine();
}

std::string ScreenModel::TakeTranscript() {
  std::string text;
  text.swap(transcript_);
  return text;
}

}  // namespace kavsol
