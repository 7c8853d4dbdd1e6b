// The LZBAH compressor on the fake host: too little memory, and small stream buffers, which
// move the refills and with them the analysis points.
#include <gtest/gtest.h>

#include <string>

#include "archive/method_commands.h"
#include "entropy/huffman_code.h"
#include "lzbah/lzbah_encoder.h"
#include "support/program_on_fake.h"
#include "test_data.h"

namespace kavsol {
namespace {

using test::Append;
using test::Bytes;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Runs the program as a new process would (every run starts from fresh codes).
int RunFresh(FakePlatform& fake, const std::vector<Text>& arguments) {
  return test::RunOnFake(fake, arguments);
}

TEST(LzbahOnFakeHost, TooLittleMemoryWritesTheMessageAndCreatesNothing) {
  FakePlatform fake;
  fake.AddFile("C:\\WORK\\DATA.BIN", AsText(test::WordText(5000, 1)));
  fake.ChangeDirectory("C:\\WORK");
  fake.freeMemory = 289999;
  test::ResetProgramState();
  const int code = test::CallOnFake(fake, [] {
    SetUpMemoryMessage();
    FillMessageTable();
    FileInfo source{"C:\\WORK\\DATA.BIN", kAttrArchive, FakePlatform::kDefaultTime, 5000};
    FileInfo archive{"C:\\WORK\\DATA.SOL", kAttrArchive, 0, 0};
    CompressLzbah(source, archive, false, 3, false);
  });
  EXPECT_EQ(code, -1);  // it returns; the shell ends the run
  // The line is still on the screen: the run has not ended.
  bool shown = false;
  for (int row = 1; row <= 25; ++row) {
    if (fake.ScreenRow(row).find("It takes approximately 465 Kb.") != std::string::npos) shown = true;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(fake.List("C:\\WORK").size(), 1u);
  EXPECT_EQ(fake.OpenHandleCount(), 0);
}

TEST(LzbahOnFakeHost, SmallStreamBuffersRoundTrip) {
  Bytes input = test::WordText(120000, 2);
  Append(input, test::StereoSamples(90000, 0));
  Append(input, test::RandomBytes(30000, 3));
  Append(input, test::WordText(90000, 4));
  for (const char* letter : {"-mf", "-mb", "-mm"}) {
    SCOPED_TRACE(letter);
    FakePlatform fake;
    fake.AddFile("C:\\WORK\\DATA.BIN", AsText(input));
    fake.ChangeDirectory("C:\\WORK");
    // The buffers are then 36627 and 23308 bytes.
    fake.freeMemory = fake.largestFreeBlock = 350000;
    EXPECT_EQ(RunFresh(fake, {"a", letter, "data.bin"}), 1);
    ASSERT_TRUE(fake.HasFile("C:\\WORK\\DATA.SOL")) << fake.Transcript();
    fake.AddDirectory("C:\\OUT");
    EXPECT_EQ(RunFresh(fake, {"x", "data.sol", "C:\\OUT"}), 1);
    EXPECT_NE(fake.Transcript().find("Ok"), std::string::npos) << fake.Transcript();
    EXPECT_TRUE(fake.FileBytes("C:\\OUT\\DATA.BIN") == AsText(input));
  }
}

}  // namespace
}  // namespace kavsol
