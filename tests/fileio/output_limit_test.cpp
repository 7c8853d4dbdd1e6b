// No output grows past 2,147,483,647 bytes, the largest file the program can open again: the
// flush that would pass it stops the run before writing, and the temporary file goes unless
// it holds bytes already cut off the input.
#include <gtest/gtest.h>

#include <string>

#include "fileio/file_errors.h"
#include "fileio/output_stream.h"
#include "shell/messages.h"
#include "support/program_on_fake.h"

namespace kavsol {
namespace {

constexpr const char* kTemp = "C:\\WORK\\KAVP$$$.$$$";

class OutputLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    fake_.AddDirectory("C:\\WORK");
    fake_.ChangeDirectory("C:\\WORK");
  }
  // Creates BIG.SOL's temporary file as if `already` bytes had been written, writes
  // `atLimit` more (up to the limit) and then one byte past it.
  int WritePastTheLimit() {
    return test::CallOnFake(fake_, [] {
      FillMessageTable();
      FillFileErrorTexts();
      FileInfo info;
      info.Name = "C:\\WORK\\BIG.SOL";
      CreateOutput(info, /*useTemp=*/true, /*passThrough=*/false, /*crcOn=*/false);
      Output.Written = kLargestOutput - 3;
      for (int i = 0; i < 3; ++i) WriteByte('a');
      Flush();  // ends exactly at the limit
      WriteByte('b');
      Flush();  // would pass it
    });
  }
  FakePlatform fake_;
};

TEST_F(OutputLimit, TheFlushThatWouldPassItStopsBeforeWritingAndTheTemporaryFileGoes) {
  EXPECT_EQ(WritePastTheLimit(), 1);
  const std::string shown = fake_.TranscriptUtf8();
  EXPECT_NE(shown.find("Error: File \"C:\\WORK\\KAVP$$$.$$$\" would pass 2147483647 bytes: too "
                       "large to process !"),
            std::string::npos)
      << shown;
  EXPECT_FALSE(fake_.HasFile(kTemp));
  EXPECT_FALSE(fake_.HasFile("C:\\WORK\\BIG.SOL"));
  EXPECT_EQ(fake_.OpenHandleCount(), 0);
}

TEST_F(OutputLimit, AfterACutTheTemporaryFileStaysAndTheRunSaysWhere) {
  Input.Info.Name = "C:\\WORK\\SRC.BIN";
  Input.Cut = 5000;  // the input has been shortened: its first bytes are in the output only
  EXPECT_EQ(WritePastTheLimit(), 1);
  const std::string shown = fake_.TranscriptUtf8();
  EXPECT_NE(shown.find("would pass 2147483647 bytes"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Message: File \"C:\\WORK\\SRC.BIN\" was shortened; the part cut off it "
                       "is in \"C:\\WORK\\KAVP$$$.$$$\"."),
            std::string::npos)
      << shown;
  ASSERT_TRUE(fake_.HasFile(kTemp));
  EXPECT_EQ(fake_.FileBytes(kTemp), "aaa");  // every byte up to the limit, none past it
  EXPECT_FALSE(fake_.HasFile("C:\\WORK\\BIG.SOL"));
}

}  // namespace
}  // namespace kavsol
