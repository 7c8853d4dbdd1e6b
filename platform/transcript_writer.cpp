// The transcript for pipes, files and narrow terminals, with the line still open shown.
#include "platform/transcript_writer.h"

namespace kavsol {

std::string TranscriptWriter::Segment() const {
  if (width_ <= 0) return lineSoFar_;
  const size_t onRow = lineSoFar_.size() % static_cast<size_t>(width_);
  // A row filled to its last column: the terminal's cursor waits there to wrap.
  if (onRow == 0 && !lineSoFar_.empty()) return lineSoFar_.substr(lineSoFar_.size() - width_);
  return lineSoFar_.substr(lineSoFar_.size() - onRow);
}

bool TranscriptWriter::Fits(const std::string& open) const {
  if (width_ <= 0 || open.empty()) return false;
  // The cursor must stay on the row after the text, or a carriage return cannot reach it.
  return Segment().size() + open.size() < static_cast<size_t>(width_);
}

std::string TranscriptWriter::Write(std::string ended, const std::string& open, bool keyWait) {
  std::string out;
  if (!drawn_.empty() && !ended.empty() && ended.compare(0, drawn_.size(), drawn_) == 0) {
    appended_ = drawn_;  // the line ends as it is drawn: only the rest of it follows
    drawn_.clear();
  }
  if (!drawn_.empty()) {
    if (ended.empty() && open == drawn_) return out;
    if (ended.empty() && Fits(open)) {  // redrawn over itself
      out += '\r' + Segment() + open;
      if (drawn_.size() > open.size()) {
        const size_t extra = drawn_.size() - open.size();
        out += std::string(extra, ' ') + std::string(extra, '\b');
      }
      drawn_ = open;
      return out;
    }
    // Taken back: the row shows what the transcript left on it.
    out += '\r' + Segment() + std::string(drawn_.size(), ' ') + '\r' + Segment();
    drawn_.clear();
  }
  if (!appended_.empty() && !ended.empty()) {
    if (ended.compare(0, appended_.size(), appended_) == 0) {
      ended.erase(0, appended_.size());
      lineSoFar_ += appended_;
    } else {
      out += '\n';  // the line changed after it was shown: it is shown again whole
      lineSoFar_.clear();
    }
    appended_.clear();
  }
  out += ended;
  const size_t lineEnd = ended.rfind('\n');
  if (lineEnd == std::string::npos) {
    lineSoFar_ += ended;
  } else {
    lineSoFar_ = ended.substr(lineEnd + 1);
  }
  if (open.empty()) return out;
  if (!appended_.empty()) {  // still open, shown in part: only what came after it follows
    if (keyWait && open.size() > appended_.size() &&
        open.compare(0, appended_.size(), appended_) == 0) {
      out += open.substr(appended_.size());
      appended_ = open;
    }
    return out;
  }
  if (Fits(open)) {
    out += open;
    drawn_ = open;
  } else if (keyWait) {
    out += open;
    appended_ = open;
  }
  return out;
}

std::string TranscriptWriter::Resume() {
  std::string out = Segment() + appended_;
  drawn_.clear();
  return out;
}

}  // namespace kavsol
