// The transcript writer: what a pipe and a narrow terminal get, flush by flush.
#include "platform/transcript_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavsol {
namespace {

struct Flush {
  std::string ended;
  std::string open;
  bool keyWait;
  std::string expected;
};

void Replay(TranscriptWriter& writer, const std::vector<Flush>& flushes) {
  for (size_t i = 0; i < flushes.size(); ++i) {
    const Flush& f = flushes[i];
    EXPECT_EQ(writer.Write(f.ended, f.open, f.keyWait), f.expected) << "flush " << i;
  }
}

TEST(TranscriptWriter, PipeGetsTheOpenQuestionBeforeTheKeyAndOnlyItsRestAfterwards) {
  TranscriptWriter pipe;
  Replay(pipe, {
      {"Banner\n", "", false, "Banner\n"},
      {"", "Go on ? (Y)es/(Q)uit", false, ""},  // nobody waits on it yet
      {"", "Go on ? (Y)es/(Q)uit", true, "Go on ? (Y)es/(Q)uit"},
      {"Go on ? (Y)es/(Q)uit - Yes\n", "", false, " - Yes\n"},
      {"Next\n", "", false, "Next\n"},
  });
  EXPECT_TRUE(pipe.AtLineStart());
}

TEST(TranscriptWriter, PipeLineThatChangedAfterItWasShownComesWholeOnALineOfItsOwn) {
  TranscriptWriter pipe;
  Replay(pipe, {
      {"", "Question ?", true, "Question ?"},
      {"Other\n", "", false, "\nOther\n"},
  });
}

TEST(TranscriptWriter, NarrowTerminalRedrawsTheOpenLineInPlaceWhileItFits) {
  TranscriptWriter terminal(20);
  Replay(terminal, {
      {"", "Crc of A:  0%", false, "Crc of A:  0%"},
      {"", "Crc of A: 50%", false, "\rCrc of A: 50%"},
      {"", "Crc of A: 50%", false, ""},
      {"", "Crc of A: =1", false, "\rCrc of A: =1 \b"},
      // Ended as it stands: only the rest follows.
      {"Crc of A: =1\n", "", false, "\n"},
      // Too long for the row: shown only once it ends, or appended at a key wait.
      {"", "A question of 25 letters", false, ""},
      {"", "A question of 25 letters", true, "A question of 25 letters"},
      {"A question of 25 letters - Yes\n", "", false, " - Yes\n"},
  });
}

TEST(TranscriptWriter, NarrowTerminalTakesTheOpenLineBackBeforeOtherLines) {
  TranscriptWriter terminal(20);
  Replay(terminal, {
      {"", "Progress 10%", false, "Progress 10%"},
      {"Question - Quit\n", "", false, "\r            \rQuestion - Quit\n"},
  });
}

TEST(TranscriptWriter, NarrowTerminalCountsTheWrappedPartOfALongLine) {
  TranscriptWriter terminal(10);
  // 14 characters of a line not ended: the terminal's last row holds 4 of them.
  Replay(terminal, {
      {"0123456789abcd", "xy", false, "0123456789abcdxy"},
      {"", "xyz", false, "\rabcdxyz"},
      {"", "xyz1234", false, "\rabcd   \rabcd"},  // no longer fits: taken back
  });
  EXPECT_EQ(terminal.Resume(), "abcd");
}

}  // namespace
}  // namespace kavsol
