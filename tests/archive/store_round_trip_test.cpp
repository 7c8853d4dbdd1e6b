// The store method end to end with the real program: a, t, i and x of files of the sizes at
// the edges of the rules and of the stream blocks.
#include <gtest/gtest.h>

#include <string>

#include "archive/crc.h"
#include "archive_files.h"

namespace kavsol::test {
namespace {

// Sends files through pack, test, list and restore with the store method, and checks the archive
// bytes as well as the files that come back. The parameterised test covers a range of sizes; the
// plain tests cover the empty file, the small file that is stored under any method switch, and the
// commands that remove their input. They rely on a 43-byte header followed by the unchanged data,
// and on exit code 1 for success.
class StoreRoundTrip : public ::testing::TestWithParam<size_t> {};

TEST_P(StoreRoundTrip, IdenticalWithTimeStampAndReadOnlyBit) {
  const size_t size = GetParam();
  TempDir dir;
  const std::string source = dir.Path("data.bin");
  // The size is also the seed.
  const std::string bytes = NoiseData(size, static_cast<uint32_t>(size));
  WriteFileBytes(source, bytes);
  const time_t when = LocalTime(2001, 2, 3, 4, 5, 6);
  SetModificationTime(source, when);
  ASSERT_EQ(chmod(source.c_str(), 0444), 0);

  const RunResult packed = RunIn(dir.path(), {"a", "-ms", "data.bin"});
  EXPECT_EQ(packed.exitCode, 1) << packed.out;
  EXPECT_TRUE(HasLine(packed.out, "Storing file " + DosName(source) + ": 100%")) << packed.out;
  const std::string archive = ReadFileBytes(dir.Path("data.sol"));
  // For the 100-byte case the archive is 143 bytes: the header, then the source as it was.
  ASSERT_EQ(archive.size(), 43 + size);
  EXPECT_EQ(archive.substr(43), bytes);
  const uint32_t crc = CrcUpdate(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(bytes.data()),
                                 bytes.size());
  EXPECT_EQ(HeaderField(archive, 6, 4), crc);
  // Both checksum fields match because stored data is identical to its source. They hold the raw
  // register, without the final complement that the listing applies.
  EXPECT_EQ(HeaderField(archive, 10, 4), crc);
  EXPECT_EQ(HeaderField(archive, 14, 2), 1u);
  EXPECT_EQ(static_cast<uint8_t>(archive[30]), 0x21);  // archive and read-only
  EXPECT_EQ(ReadFileBytes(source), bytes);            // a keeps its source

  const RunResult tested = RunIn(dir.path(), {"t", "data.sol"});
  EXPECT_EQ(tested.exitCode, 1);
  EXPECT_TRUE(HasLine(tested.out, "Testing archive " + DosName(dir.Path("data.sol")) + ": Ok"))
      << tested.out;

  ASSERT_EQ(mkdir(dir.Path("out").c_str(), 0755), 0);
  const RunResult restored = RunIn(dir.path(), {"x", "data.sol", "out"});
  EXPECT_EQ(restored.exitCode, 1);
  EXPECT_TRUE(HasLine(restored.out,
                      "Restoration from " + DosName(dir.Path("data.sol")) + ": Ok"))
      << restored.out;
  const std::string copy = dir.Path("out/data.bin");
  EXPECT_EQ(ReadFileBytes(copy), bytes);
  EXPECT_EQ(ModificationTime(copy), when);
  EXPECT_FALSE(Writable(copy));
  EXPECT_TRUE(PathExists(dir.Path("data.sol")));  // x keeps the archive
}

// 99 and 100 lie on either side of the limit below which a file is always stored; 65000 and 65001
// straddle another edge, and the last size, 3145745 bytes, is far beyond it.
INSTANTIATE_TEST_SUITE_P(Sizes, StoreRoundTrip,
                         ::testing::Values(0, 1, 99, 100, 65000, 65001, 3 * 1024 * 1024 + 17));

// No byte passes through the CRC register, so both fields keep its starting value.
TEST(StoreRoundTrip, EmptyFileHasBothChecksumsAllOnes) {
  TempDir dir;
  WriteFileBytes(dir.Path("empty"), "");
  ASSERT_EQ(RunIn(dir.path(), {"a", "-ms", "empty"}).exitCode, 1);
  const std::string archive = ReadFileBytes(dir.Path("empty.sol"));
  ASSERT_EQ(archive.size(), 43u);
  EXPECT_EQ(HeaderField(archive, 6, 4), 0xFFFFFFFFu);
  EXPECT_EQ(HeaderField(archive, 10, 4), 0xFFFFFFFFu);
  EXPECT_EQ(HeaderField(archive, 18, 4), 0u);
  const RunResult listed = RunIn(dir.path(), {"i", "empty.sol"});
  // Zero packed bytes of zero have no real ratio; the listing must still print 100.0%.
  EXPECT_NE(listed.out.find("│ 100.0% ║"), std::string::npos) << listed.out;
}

TEST(StoreRoundTrip, A99ByteSourceIsStoredWhateverTheSwitch) {
  TempDir dir;
  const std::string bytes(99, 'z');  // very compressible, stored all the same
  for (const char* method : {"-mb", "-mh", "-ma", "-mm2"}) {
    WriteFileBytes(dir.Path("small.txt"), bytes);
    // Each round needs a fresh archive: one left from the round before would already be in the
    // way, and its bytes could pass for the new result.
    RemoveTree(dir.Path("small.sol"));
    ASSERT_EQ(RunIn(dir.path(), {"a", method, "small.txt"}).exitCode, 1);
    const std::string archive = ReadFileBytes(dir.Path("small.sol"));
    // 43 header bytes plus 99 data bytes.
    EXPECT_EQ(archive.size(), 142u) << method;
    EXPECT_EQ(HeaderField(archive, 14, 2), 1u) << method;
  }
}

TEST(StoreRoundTrip, PRemovesTheSourceAndURemovesTheArchive) {
  TempDir dir;
  const std::string bytes = NoiseData(70000);
  WriteFileBytes(dir.Path("f.dat"), bytes);
  ASSERT_EQ(chmod(dir.Path("f.dat").c_str(), 0444), 0);  // p clears the bit to delete it
  ASSERT_EQ(RunIn(dir.path(), {"p", "-ms", "f.dat"}).exitCode, 1);
  EXPECT_FALSE(PathExists(dir.Path("f.dat")));
  ASSERT_TRUE(PathExists(dir.Path("f.sol")));
  // p has removed the source, so nothing stands in the way and u needs no answer.
  const RunResult restored = RunIn(dir.path(), {"u", "f.sol"});
  EXPECT_EQ(restored.exitCode, 1) << restored.out;
  EXPECT_FALSE(PathExists(dir.Path("f.sol")));
  EXPECT_EQ(ReadFileBytes(dir.Path("f.dat")), bytes);
  // The read-only bit comes back although p had to clear it for the deletion, so the archive must
  // hold the attributes from before that.
  EXPECT_FALSE(Writable(dir.Path("f.dat")));
}

}  // namespace
}  // namespace kavsol::test
