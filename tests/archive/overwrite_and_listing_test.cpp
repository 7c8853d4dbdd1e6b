// Extracting onto existing files (the question, its answers, read-only destinations, an
// archive that restores over itself) and the contents listing, character for character.
#include <gtest/gtest.h>

#include <string>

#include "archive/crc.h"
#include "archive_files.h"
#include "platform/fake_platform.h"
#include "support/program_on_fake.h"

namespace kavsol::test {
namespace {

class Overwrite : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_.Path("song.wav"), data_);
    SetModificationTime(dir_.Path("song.wav"), when_);
    ASSERT_EQ(RunIn(dir_.path(), {"a", "-ms", "song.wav"}).exitCode, 1);
    ASSERT_EQ(mkdir(dir_.Path("out").c_str(), 0755), 0);
    WriteFileBytes(dir_.Path("out/song.wav"), "old contents");
  }
  std::string Question() const {
    return "Message: File \"" + DosName(dir_.Path("out")) + "\\SONG.WAV\" already exist. Continue"
           " ? (Y)es/(Q)uit";
  }
  TempDir dir_;
  const std::string data_ = NoiseData(5000);
  // The seconds are even because a packed DOS time counts in steps of two: 12 can come back
  // exactly, 13 could not.
  const time_t when_ = LocalTime(2010, 7, 8, 9, 10, 12);
};

TEST_F(Overwrite, YesReplacesTheFile) {
  const RunResult result = RunIn(dir_.path(), {"x", "song.sol", "out"}, "y");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(HasLine(result.out, Question() + " - Yes")) << result.out;
  EXPECT_NE(result.out.find("Time: "), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir_.Path("out/song.wav")), data_);
  EXPECT_EQ(ModificationTime(dir_.Path("out/song.wav")), when_);
}

TEST_F(Overwrite, QuitEndsWithoutTimeLine) {
  const RunResult result = RunIn(dir_.path(), {"x", "song.sol", "out"}, "q");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(HasLine(result.out, Question() + " - Quit")) << result.out;
  // Quit ends with the same exit code as Yes, so the missing time line and the old bytes are what
  // tell the two apart.
  EXPECT_EQ(result.out.find("Time: "), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir_.Path("out/song.wav")), "old contents");
  EXPECT_FALSE(PathExists(dir_.Path("out/kavp$$$.$$$")));
}

TEST_F(Overwrite, ReadOnlyDestinationIsReplacedAndGetsTheStoredAttributes) {
  ASSERT_EQ(chmod(dir_.Path("out/song.wav").c_str(), 0444), 0);
  const RunResult result = RunIn(dir_.path(), {"x", "song.sol", "out"}, "y");
  EXPECT_EQ(ReadFileBytes(dir_.Path("out/song.wav")), data_) << result.out;
  EXPECT_TRUE(Writable(dir_.Path("out/song.wav")));  // the stored file was writable
}

TEST_F(Overwrite, ReadOnlyStoredFileIsRestoredReadOnly) {
  ASSERT_EQ(chmod(dir_.Path("song.wav").c_str(), 0444), 0);
  // SetUp packed song.wav while it was writable, so song.sol cannot serve here. A second archive,
  // named by the last argument, records the read-only bit.
  ASSERT_EQ(RunIn(dir_.path(), {"a", "-ms", "song.wav", "ro.sol"}).exitCode, 1);
  RunIn(dir_.path(), {"x", "ro.sol", "out"}, "y");
  EXPECT_EQ(ReadFileBytes(dir_.Path("out/song.wav")), data_);
  EXPECT_FALSE(Writable(dir_.Path("out/song.wav")));
}

TEST_F(Overwrite, AnArchiveRestoredOverItselfIsNotDeletedByU) {
  // An archive named like the file it holds, in the directory it restores to.
  ASSERT_EQ(rename(dir_.Path("song.sol").c_str(), dir_.Path("out/song.wav").c_str()), 0);
  // The u command normally deletes its archive after restoring. Here the archive's path is also
  // the destination, so that deletion would take the restored data with it; finding data_ there
  // shows that the file was both replaced and kept.
  const RunResult result = RunIn(dir_.Path("out"), {"u", "song.wav"}, "y");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(HasLine(result.out, Question() + " - Yes")) << result.out;
  EXPECT_EQ(ReadFileBytes(dir_.Path("out/song.wav")), data_);
}

// The listing of a read-only file (attributes 0x21) dated 5 March 1999, 14:07:08.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_.Path("tune.wav"), data_);
    SetModificationTime(dir_.Path("tune.wav"), LocalTime(1999, 3, 5, 14, 7, 8));
    ASSERT_EQ(chmod(dir_.Path("tune.wav").c_str(), 0444), 0);
    ASSERT_EQ(RunIn(dir_.path(), {"a", "-ms", "tune.wav"}).exitCode, 1);
    // The listing shows the complement of the running CRC register. With no input the register
    // would stay 0xFFFFFFFF and the listed value would be 0.
    crc_ = CrcText(~CrcUpdate(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(data_.data()),
                              data_.size()));
  }
  TempDir dir_;
  const std::string data_ = NoiseData(1234);
  std::string crc_;
};

// Stored data keeps its size, hence 100.0%. Attributes 0x21 are archive (0x20) plus read-only
// (0x01), which puts stars under A and R alone. English puts the month first, Russian the day.
TEST_F(Listing, English) {
  const RunResult result = RunIn(dir_.path(), {"i", "tune.sol"});
  EXPECT_TRUE(HasLineBlock(
      result.out,
      {"  Archive contents information:",
       "                                               Attributes:        Compression",
       "    File name      Size       Date      Time     A H R S     CRC     ratio",
       "  ╔════════════╤══════════╤══════════╤════════╤═══════════╤════════╤════════╗",
       "  ║TUNE.WAV    │      1234│03-05-1999│14:07:08│  * - * -  │" + crc_ + "│ 100.0% ║",
       "  ╚════════════╧══════════╧══════════╧════════╧═══════════╧════════╧════════╝",
       "  Archive was created by KAVSOL (version 0.6), format: STORE.", ""}))
      << result.out;
}

TEST_F(Listing, Russian) {
  const RunResult result = RunIn(dir_.path(), {"i", "tune.sol"}, "", {"LANGUAGE=Russian"});
  EXPECT_TRUE(HasLineBlock(
      result.out,
      {"  Информация о содержимом архива:",
       "                                                Атрибуты:           Качество",
       "    Имя файла     Размер      Дата     Время     A H R S     CRC     сжатия",
       "  ╔════════════╤══════════╤══════════╤════════╤═══════════╤════════╤════════╗",
       "  ║TUNE.WAV    │      1234│05.03.1999│14:07:08│  * - * -  │" + crc_ + "│ 100.0% ║",
       "  ╚════════════╧══════════╧══════════╧════════╧═══════════╧════════╧════════╝",
       "  Архив создан программой KAVSOL (версия 0.6), формат: STORE.", ""}))
      << result.out;
}

TEST(ListingColours, FrameCyanValuesYellowThenLightGrey) {
  FakePlatform fake;
  // DOS date in the high half, time in the low half: the year counts from 1980 and the seconds are
  // halved, so 8 is written as 4. The value is 0x266570E4.
  const uint32_t time = (uint32_t{(1999 - 1980) << 9 | 3 << 5 | 5} << 16) | (14 << 11 | 7 << 5 | 4);
  // At 300 bytes the file is above the 99-byte size that is stored whatever the switch, so -mh can
  // really yield HUFF.
  fake.AddFile("C:\\W\\TUNE.WAV", std::string(300, 'x'), kAttrArchive | kAttrReadOnly, time);
  fake.ChangeDirectory("C:\\W");
  ASSERT_EQ(RunOnFake(fake, {"a", "-mh", "tune.wav"}), 1);
  ASSERT_EQ(RunOnFake(fake, {"i", "tune.sol"}), 1);
  int row = 0;
  for (int r = 1; r <= kScreenRows && row == 0; ++r) {
    // Rows count from 1, so 0 means not found. The escape ends after BA because T is no hex digit.
    if (fake.ScreenRow(r).find("\xBATUNE.WAV") != Text::npos) row = r;  // ║ in code page 866
  }
  ASSERT_NE(row, 0);
  const ScreenModel& screen = fake.Screen();
  // Two blanks precede the frame, so it stands in column 3 and the name starts in column 4. Above
  // the name row lie the top border, two heading lines and the title, hence row - 4; the format
  // line follows the bottom border at row + 2.
  EXPECT_EQ(screen.Cell(3, row).color & 0x0F, kCyan);    // the frame
  EXPECT_EQ(screen.Cell(4, row).color & 0x0F, kYellow);  // the name
  EXPECT_EQ(screen.Cell(3, row - 4).color & 0x0F, kCyan);  // the title
  EXPECT_NE(fake.ScreenRow(row + 2).find("format: HUFF."), Text::npos);
  EXPECT_NE(fake.ScreenRow(row).find("03-05-1999"), Text::npos);
  EXPECT_NE(fake.ScreenRow(row).find("14:07:08"), Text::npos);
  EXPECT_NE(fake.ScreenRow(row - 4).find("Archive contents information:"), Text::npos);
  EXPECT_EQ(fake.Screen().Color() & 0x0F, kLightGrey);
}

}  // namespace
}  // namespace kavsol::test
