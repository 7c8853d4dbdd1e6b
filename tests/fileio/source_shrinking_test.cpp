// Cutting the part of the input already read: DeleteRange's moves and ShrinkInput's
// bookkeeping, on the fake platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileio/file_errors.h"
#include "fileio/input_stream.h"
#include "fileio/source_shrinking.h"
#include "platform/fake_platform.h"
#include "support/program_on_fake.h"

namespace kavsol {
namespace {

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

class DeleteRangeOnFake : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.AddFile("C:\\F.BIN", bytes_);
    ASSERT_EQ(fake_.OpenFile("C:\\F.BIN", OpenMode::kReadWriteDenyWrite, handle_), 0);
  }
  void TearDown() override { (void)fake_.CloseFile(handle_); }
  std::string Expected(size_t pos, size_t count) const {
    return bytes_.substr(0, pos) + bytes_.substr(pos + count);
  }
  std::string bytes_ = Pattern(5000);
  FakePlatform fake_;
  ScopedHost host_{fake_};
  int handle_ = kNoHandle;
};

TEST_F(DeleteRangeOnFake, RestIsAnExactMultipleOfTheWorkBuffer) {
  fake_.largestFreeBlock = 1016;  // a work buffer of 1,000 bytes
  EXPECT_TRUE(DeleteRange(handle_, 0, 2000));  // 3,000 bytes follow: three whole blocks
  EXPECT_EQ(fake_.FileBytes("C:\\F.BIN"), Expected(0, 2000));
}

TEST_F(DeleteRangeOnFake, RestIsASingleByte) {
  fake_.largestFreeBlock = 1016;
  EXPECT_TRUE(DeleteRange(handle_, 100, 4899));
  EXPECT_EQ(fake_.FileBytes("C:\\F.BIN"), Expected(100, 4899));
}

TEST_F(DeleteRangeOnFake, OverlappingMovesInSmallBlocks) {
  fake_.largestFreeBlock = 23;  // no: below the smallest usable block
  EXPECT_FALSE(DeleteRange(handle_, 0, 10));
  fake_.largestFreeBlock = 48;  // 32-byte blocks moved by only 7 bytes each time
  EXPECT_TRUE(DeleteRange(handle_, 13, 7));
  EXPECT_EQ(fake_.FileBytes("C:\\F.BIN"), Expected(13, 7));
}

TEST_F(DeleteRangeOnFake, RangeBeyondTheEndIsCutAtTheEnd) {
  EXPECT_TRUE(DeleteRange(handle_, 4000, 5000));
  EXPECT_EQ(fake_.FileBytes("C:\\F.BIN"), bytes_.substr(0, 4000));
}

TEST_F(DeleteRangeOnFake, NoWorkBufferLeavesTheFileAsItWas) {
  fake_.largestFreeBlock = 31;
  ASSERT_EQ(fake_.SeekFile(handle_, 1234), 0);
  EXPECT_FALSE(DeleteRange(handle_, 0, 2000));
  EXPECT_EQ(fake_.FileBytes("C:\\F.BIN"), bytes_);
  uint8_t b = 0;
  uint32_t done = 0;
  ASSERT_EQ(fake_.ReadFile(handle_, &b, 1, done), 0);
  EXPECT_EQ(b, static_cast<uint8_t>(bytes_[1234]));  // the position did not move
}

TEST_F(DeleteRangeOnFake, AFailedMoveIsARuntimeError) {
  fake_.FailNth(FakeOp::kWriteFile, 1, 5);
  const int code = test::CallOnFake(fake_, [&] { (void)DeleteRange(handle_, 0, 100); });
  EXPECT_EQ(code, 5);
  EXPECT_NE(fake_.Transcript().find("Runtime error 5: write."), std::string::npos);
}

class ShrinkInputOnFake : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    MemoryReserve = 20000;
    fake_.AddFile("C:\\WORK\\SRC.BIN", bytes_, kAttrArchive, kTime);
  }
  void TearDown() override {
    if (!Input.Finished) CloseInput(false, "");
  }
  void Open(bool removeOnClose) {
    FileInfo info;
    info.Name = "C:\\WORK\\SRC.BIN";
    info.Size = static_cast<int32_t>(bytes_.size());
    info.Time = kTime;
    info.Attr = kAttrArchive;
    OpenInput(info, removeOnClose, false, true, true, "");
  }
  // Reads up to source offset `offset` and checks every byte on the way.
  void ReadTo(int32_t offset) {
    while (ReadOffset() < offset && !AtEnd()) {
      const int32_t at = ReadOffset();
      ASSERT_EQ(ReadByte(), static_cast<uint8_t>(bytes_[static_cast<size_t>(at)])) << at;
    }
  }
  static constexpr uint32_t kTime = 0x26A57000u;
  std::string bytes_ = Pattern(300000);
  FakePlatform fake_;
  ScopedHost host_{fake_};
};

TEST_F(ShrinkInputOnFake, CutsWhatPrecedesTheBufferAndReadsOnUnchanged) {
  Open(true);
  ASSERT_EQ(Input.BufferSize, 65000);
  ReadTo(140000);  // the third block is current: 130,000 bytes precede it
  ASSERT_EQ(Input.Total - Input.Count, 130000);
  ShrinkInput();
  EXPECT_EQ(Input.Cut, 128000);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SRC.BIN"), bytes_.substr(128000));
  // The margin in front of the buffer can still be read again.
  SeekInput(128000, 0);
  EXPECT_EQ(ReadByte(), static_cast<uint8_t>(bytes_[128000]));
  SeekInput(140000, 0);
  ReadTo(300000);
  EXPECT_TRUE(AtEnd());
}

TEST_F(ShrinkInputOnFake, InterruptsWaitFromTheFirstCutOn) {
  Open(true);
  ReadTo(1000);
  ShrinkInput();  // nothing to cut yet: an interrupt may still end the run
  EXPECT_FALSE(fake_.interruptsHeld);
  ReadTo(140000);
  ShrinkInput();
  ASSERT_GT(Input.Cut, 0);
  EXPECT_TRUE(fake_.interruptsHeld);
  EXPECT_EQ(fake_.heldNotice,
            "Message: The source is partly removed already: the run ends after finishing.");
  ReadTo(300000);
}

TEST_F(ShrinkInputOnFake, NothingWithAtMost2000BytesBeforeTheBuffer) {
  Open(true);
  ReadTo(1000);
  ShrinkInput();  // the first block: nothing precedes it
  EXPECT_EQ(Input.Cut, 0);
  SeekInput(100000, 0);
  SeekInput(2000, 0);  // the buffer starts at 2,000: exactly the margin precedes it
  ShrinkInput();
  EXPECT_EQ(Input.Cut, 0);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SRC.BIN"), bytes_);
  SeekInput(100000, 0);
  SeekInput(2001, 0);
  ShrinkInput();  // one byte more can go
  EXPECT_EQ(Input.Cut, 1);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SRC.BIN"), bytes_.substr(1));
  ReadTo(300000);
}

TEST_F(ShrinkInputOnFake, NeverForAnInputThatStays) {
  Open(false);  // x and a: the input is not removed
  ReadTo(200000);
  ShrinkInput();
  EXPECT_EQ(Input.Cut, 0);
  EXPECT_FALSE(fake_.interruptsHeld);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SRC.BIN"), bytes_);
}

TEST_F(ShrinkInputOnFake, NoWorkBufferChangesNothing) {
  Open(true);
  ReadTo(140000);
  fake_.largestFreeBlock = 16;
  ShrinkInput();
  EXPECT_EQ(Input.Cut, 0);
  EXPECT_EQ(fake_.FileBytes("C:\\WORK\\SRC.BIN"), bytes_);
  fake_.largestFreeBlock = 600000;
  ReadTo(300000);
}

TEST_F(ShrinkInputOnFake, TheTimeStampIsSetBackAtTheClose) {
  Open(true);
  ReadTo(140000);
  ShrinkInput();
  fake_.FailMatching(FakeOp::kDeleteFile, "SRC.BIN", 5);  // so that the file stays to look at
  const size_t before = fake_.CallLog().size();
  CloseInput(true, "");
  bool timeSet = false;
  for (size_t i = before; i < fake_.CallLog().size(); ++i) {
    timeSet = timeSet || fake_.CallLog()[i].rfind("SetFileTime", 0) == 0;
  }
  EXPECT_TRUE(timeSet);
  EXPECT_EQ(fake_.FileTime("C:\\WORK\\SRC.BIN"), kTime);
}

// How often the program's run cut SRC.BIN (every cut ends with a truncation).
int Cuts(const FakePlatform& fake) {
  int cuts = 0;
  for (const std::string& call : fake.CallLog()) {
    cuts += call.rfind("TruncateFile C:\\WORK\\SRC.BIN", 0) == 0 ? 1 : 0;
  }
  return cuts;
}

struct RunCase {
  const char* name;
  std::vector<Text> arguments;
  int64_t capacity;
  bool cut;
};

TEST(ShrinkingInARun, OnlyForPAndUInOneDirectoryWhenSpaceIsShort) {
  const std::string bytes = Pattern(400000);
  const RunCase cases[] = {
      {"enough space", {"p", "-ms", "src.bin"}, int64_t{1} << 30, false},
      {"short space, same directory", {"p", "-ms", "src.bin"}, 700000, true},
      {"short space, a keeps its source", {"a", "-ms", "src.bin"}, 700000, false},
      {"short space, another directory", {"p", "-ms", "src.bin", "C:\\ELSE\\SRC.SOL"}, 700000,
       false},
  };
  for (const RunCase& c : cases) {
    FakePlatform fake;
    fake.AddFile("C:\\WORK\\SRC.BIN", bytes);
    fake.AddDirectory("C:\\ELSE");
    fake.ChangeDirectory("C:\\WORK");
    fake.diskCapacity = c.capacity;
    EXPECT_EQ(test::RunOnFake(fake, c.arguments), 1) << c.name;
    EXPECT_EQ(Cuts(fake) > 0, c.cut) << c.name << "\n" << fake.TranscriptUtf8();
  }
}

}  // namespace
}  // namespace kavsol
