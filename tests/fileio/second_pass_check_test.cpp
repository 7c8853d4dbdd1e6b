// The second pass of a two-pass compressor is compared with the first: each source offset
// counted once, in order, however often the coder steps back, so that a source changed
// between the passes is noticed even where its size and times tell nothing.
#include <gtest/gtest.h>

#include <string>

#include "fileio/input_changes.h"
#include "fileio/input_stream.h"
#include "support/program_on_fake.h"

namespace kavsol {
namespace {

constexpr const char* kSource = "C:\\WORK\\SRC.BIN";
constexpr int32_t kSize = 200000;  // several buffers

class SecondPassCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    MemoryReserve = 20000;
    std::string bytes(kSize, '\0');
    for (int32_t i = 0; i < kSize; ++i) {
      bytes[static_cast<size_t>(i)] = static_cast<char>(i * 13 + i / 251);
    }
    fake_.AddFile(kSource, bytes);
    fake_.ChangeDirectory("C:\\WORK");
  }
  // Reads the whole source, then `between` runs, then the second pass reads it again with a
  // step back of `stepBack` bytes half-way; whether the passes match.
  template <typename Between>
  bool Passes(Between between, int32_t stepBack) {
    bool matches = false;
    (void)test::CallOnFake(fake_, [&] {
      FileInfo info;
      info.Name = kSource;
      info.Size = kSize;
      OpenInput(info, false, false, true, true, "");
      while (!AtEnd()) Refill();
      between();
      BeginSecondPass();
      SeekInput(0, 0);
      bool stepped = false;
      while (!AtEnd()) {
        if (!stepped && ReadOffset() > kSize / 2) {
          stepped = true;
          SeekInput(ReadOffset() - stepBack, 0);
        }
        (void)ReadByte();
      }
      matches = SecondPassMatches();
      CloseInput(false, "");
    });
    return matches;
  }
  FakePlatform fake_;
};

TEST_F(SecondPassCheck, TheSameBytesMatchThoughTheCoderStepsBack) {
  EXPECT_TRUE(Passes([] {}, 0));
  EXPECT_TRUE(Passes([] {}, 3000));
  EXPECT_TRUE(Passes([] {}, 70000));  // back past the start of the buffer
}

TEST_F(SecondPassCheck, OneByteChangedInPlaceBetweenThePassesDoesNotMatch) {
  const auto change = [] {
    int handle = kNoHandle;
    ASSERT_EQ(Host().OpenFile(kSource, OpenMode::kReadWriteDenyWrite, handle), 0);
    ASSERT_EQ(Host().SeekFile(handle, 150000), 0);
    const uint8_t byte = 0xEE;
    uint32_t done = 0;
    ASSERT_EQ(Host().WriteFile(handle, &byte, 1, done), 0);
    ASSERT_EQ(Host().CloseFile(handle), 0);
  };
  EXPECT_FALSE(Passes(change, 0));
}

}  // namespace
}  // namespace kavsol
