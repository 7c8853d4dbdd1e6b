// A small terminal for the tests: replays what the program wrote to a pseudo-terminal
// (UTF-8, CR, LF, cursor moves, colours, cursor visibility, clearing) into lines of cells.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace kavsol::test {

class TerminalScreen {
 public:
  struct Cell {
    std::string ch = " ";  // one UTF-8 character
    int foreground = 39;   // ANSI colour code; 39 and 49 are the terminal's defaults
    int background = 49;
  };

  TerminalScreen() = default;
  explicit TerminalScreen(const std::string& output) {
    for (size_t i = 0; i < output.size();) i = Step(output, i);
  }

  // Replays `output` one character or sequence at a time, calling `seen` after each: the
  // way to look at what a person saw before it was drawn over.
  template <typename Seen>
  void Replay(const std::string& output, Seen seen) {
    for (size_t i = 0; i < output.size();) {
      i = Step(output, i);
      seen(*this);
    }
  }

  // The text of a line (1-based, counted from where the output began), trailing blanks cut.
  std::string Line(int line) const {
    if (line < 1 || line > static_cast<int>(lines_.size())) return "";
    std::string text;
    for (const Cell& cell : lines_[line - 1]) text += cell.ch;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // Lines `first` to `last` as one text, as a line that wrapped reads (trailing blanks cut).
  std::string Lines(int first, int last) const {
    std::string text;
    for (int l = first; l <= last && l <= static_cast<int>(lines_.size()); ++l) {
      for (const Cell& cell : lines_[l - 1]) text += cell.ch;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  const Cell& At(int line, int column) {
    Touch(line);
    return lines_[line - 1][column - 1];
  }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  std::string Text() const {
    std::string all;
    for (int l = 1; l <= LineCount(); ++l) all += Line(l) + "\n";
    return all;
  }
  bool cursorVisible() const { return cursorVisible_; }
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  static constexpr int kColumns = 80;

  void Touch(int line) {
    while (static_cast<int>(lines_.size()) < line) lines_.emplace_back(kColumns);
  }

  size_t Step(const std::string& s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '\r') {
      column_ = 1;
      return i + 1;
    }
    if (b == '\n') {
      ++line_;
      Touch(line_);
      return i + 1;
    }
    if (b == 0x1b && i + 1 < s.size() && s[i + 1] == '[') return Sequence(s, i + 2);
    size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (column_ > kColumns) {  // the wrap waits for the next character, as terminals do
      column_ = 1;
      ++line_;
    }
    Touch(line_);
    Cell& cell = lines_[line_ - 1][column_ - 1];
    cell.ch = s.substr(i, length);
    cell.foreground = foreground_;
    cell.background = background_;
    ++column_;
    return i + length;
  }

  size_t Sequence(const std::string& s, size_t i) {
    std::string parameters;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';' || s[i] == '?')) {
      parameters += s[i++];
    }
    if (i >= s.size()) return i;
    const char final = s[i];
    const int count = parameters.empty() || parameters[0] == '?' ? 1 : std::max(1, std::atoi(parameters.c_str()));
    switch (final) {
      case 'A': line_ = std::max(1, line_ - count); break;
      case 'B': line_ += count; Touch(line_); break;
      case 'C': column_ = std::min(kColumns, column_ + count); break;
      case 'D': column_ = std::max(1, std::min(column_, kColumns) - count); break;
      case 'H': line_ = top_; column_ = 1; break;
      case 'J':
        // Clearing the screen: what was shown scrolls away, the screen starts empty below.
        top_ = static_cast<int>(lines_.size()) + 1;
        line_ = top_;
        column_ = 1;
        Touch(line_);
        break;
      case 'K':
        Touch(line_);
        for (int c = column_; c <= kColumns; ++c) lines_[line_ - 1][c - 1] = Cell{};
        break;
      case 'm': Colours(parameters); break;
      case 'h': if (parameters == "?25") cursorVisible_ = true; break;
      case 'l': if (parameters == "?25") cursorVisible_ = false; break;
      default: break;
    }
    return i + 1;
  }

  void Colours(const std::string& parameters) {
    size_t start = 0;
    do {
      const size_t end = parameters.find(';', start);
      const int code = std::atoi(parameters.substr(start, end - start).c_str());
      if (code == 0) {
        foreground_ = 39;
        background_ = 49;
      } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97) || code == 39) {
        foreground_ = code;
      } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107) || code == 49) {
        background_ = code;
      }
      start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos);
  }

  std::vector<std::vector<Cell>> lines_;
  int line_ = 1;
  int column_ = 1;
  int top_ = 1;
  int foreground_ = 39;
  int background_ = 49;
  bool cursorVisible_ = true;
};

}  // namespace kavsol::test
