// Test support: a small terminal that replays what a program wrote to a real terminal, so
// tests can check what the user would see (lines, cursor) instead of raw escape sequences.
//
//   kavsol::test::VirtualTerminal screen;            // 80 x 25, like the pty of RunInTerminal
//   screen.Feed(result.output);
//   EXPECT_EQ(screen.Line(0), "...");                // trailing blanks trimmed, UTF-8
//   EXPECT_EQ(screen.absoluteMoves, 0);              // the program never addressed a row
//
// Understood: printable UTF-8, '\r', '\n', '\b', ESC[nA/B/C/D, ESC[r;cH (counted in
// absoluteMoves), ESC[J/2J, ESC[K, ESC[...m (ignored), ESC[?25h/l. Anything else is counted
// in unknownSequences.
#pragma once

#include <string>
#include <vector>

namespace kavsol::test {

class VirtualTerminal {
 public:
  explicit VirtualTerminal(int columns = 80, int rows = 25);

  void Feed(const std::string& bytes);

  // A line of the visible screen (0-based), trailing blanks trimmed.
  std::string Line(int row) const;
  // Lines scrolled off the top, then the visible ones, with trailing empty lines dropped.
  std::vector<std::string> AllLines() const;
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }  // 0-based
  bool cursorVisible() const { return cursorVisible_; }

  int absoluteMoves = 0;
  int unknownSequences = 0;

 private:
  void Put(const std::string& glyph);
  void LineFeed();
  void Sequence(const std::string& parameters, char final);

  int columns_;
  int rows_;
  std::vector<std::vector<std::string>> cells_;
  std::vector<std::string> history_;
  int row_ = 0;
  int column_ = 0;
  bool pendingWrap_ = false;
  bool cursorVisible_ = true;
};

}  // namespace kavsol::test
