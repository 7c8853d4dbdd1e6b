// The transcript on its way out, to a pipe or file or to a terminal too narrow for the screen.
//
// Algorithm
//   The screen model gives the transcript as lines ended so far; the line still open (a
//   question waiting for its key, the progress) is not part of it yet. A pipe or file gets
//   the transcript as it is, and before a key is awaited also the open line as it stands,
//   without its line end, so that whoever answers sees the question; when that line is
//   ended later, only the rest of it follows. A terminal of fewer columns than the screen
//   gets the same transcript, and the open line is drawn after it on every flush while it
//   fits on the terminal's last row, redrawn there with a carriage return and taken back
//   (blanked) before the transcript goes on. No escape sequence is ever written: lines
//   longer than the terminal wrap where the terminal wraps them.
#pragma once

#include <string>

namespace kavsol {

class TranscriptWriter {
 public:
  // `width` 0 for a pipe or a file; otherwise the terminal's columns.
  explicit TranscriptWriter(int width = 0) : width_(width) {}

  // The bytes (code page 866) to write now: `ended` is the transcript since the last call,
  // `open` the text of the line still open ("" for none), `keyWait` true when a key is
  // awaited next.
  std::string Write(std::string ended, const std::string& open, bool keyWait);
  // The terminal has been used by others (a stop and continue): its cursor stands at the
  // start of a fresh line. The bytes that show the last row's text there again.
  std::string Resume();
  // Nothing stands after the terminal's cursor on its line: no line end is owed.
  bool AtLineStart() const { return lineSoFar_.empty() && drawn_.empty() && appended_.empty(); }

 private:
  // The part of the current line that stands on the terminal's last row.
  std::string Segment() const;
  bool Fits(const std::string& open) const;

  int width_;
  std::string lineSoFar_;  // the transcript after its last line end
  std::string drawn_;      // open text drawn after it that can be taken back
  std::string appended_;   // open text written after it that cannot
};

}  // namespace kavsol
