// The 43-byte archive header: its bytes, the name field, the check byte, and what reading
// it accepts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive/archive_header.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "platform/fake_platform.h"
#include "support/program_on_fake.h"

namespace kavsol {
namespace {

// Checks the header from both sides: the bytes WriteHeader puts out and what ReadHeader accepts.
// The name field and the check byte are tested by direct calls; the rest runs on a fake host,
// where Written collects a bare header, StoredArchive has the program make a whole archive, and
// Valid reads bytes back as C:\T.SOL. Most reading tests take a good archive, change one thing and
// see whether Valid still holds.
uint32_t Le(const std::string& bytes, size_t at, int length) {
  uint32_t value = 0;
  for (int i = 0; i < length; ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]))
             << (8 * i);
  }
  return value;
}

TEST(HeaderNameField, PaddedCutAndWhole) {
  EXPECT_EQ(HeaderNameField("C:\\DIR\\A.B"), "A.B         ");  // nine blanks
  EXPECT_EQ(HeaderNameField("C:\\DIR\\ABCDEFGH.XYZ"), "ABCDEFGH.XYZ");
  // The base is cut to 8 characters and the extension to 3, which with the full stop fills the 12
  // exactly.
  EXPECT_EQ(HeaderNameField("C:\\DIR\\LONGFILENAME.TEXT"), "LONGFILE.TEX");
  EXPECT_EQ(HeaderNameField("C:\\DIR\\A.B.C"), "A.B.C       ");
  EXPECT_EQ(HeaderNameField("C:\\DIR\\NOEXT"), "NOEXT       ");
}

TEST(HeaderCheck, ExclusiveOrOfTheFourBytesOfTheFieldsXor) {
  // x = 0x11223344 ^ 0x01 ^ 'A' (0x41) ^ 11 blanks (0x20 eleven times = 0x20)
  const uint32_t x = 0x11223344u ^ 0x01u ^ 0x41u ^ 0x20u;
  // x is 0x11223324, and folding its bytes gives 0x11 ^ 0x22 ^ 0x33 ^ 0x24 = 0x24.
  const uint8_t expected = static_cast<uint8_t>((x ^ (x >> 8) ^ (x >> 16) ^ (x >> 24)) & 0xFF);
  EXPECT_EQ(HeaderCheck(0x11223344u, 0, 0, 0, 0, 0, 0, 0x01, "A           "), expected);
  // Every field takes part.
  const uint8_t base = HeaderCheck(1, 2, 3, 4, 5, 6, 7, 8, "NAME.EXT    ");
  // The bits flipped in the numbers are 8, 16, 15 and 24, all above the lowest byte, so a folding
  // that dropped an upper byte would be noticed.
  EXPECT_NE(HeaderCheck(1 ^ 0x100, 2, 3, 4, 5, 6, 7, 8, "NAME.EXT    "), base);
  EXPECT_NE(HeaderCheck(1, 2 ^ 0x10000, 3, 4, 5, 6, 7, 8, "NAME.EXT    "), base);
  EXPECT_NE(HeaderCheck(1, 2, 3, 4 ^ 0x8000, 5, 6, 7, 8, "NAME.EXT    "), base);
  EXPECT_NE(HeaderCheck(1, 2, 3, 4, 5, 6 ^ 0x1000000, 7, 8, "NAME.EXT    "), base);
  EXPECT_NE(HeaderCheck(1, 2, 3, 4, 5, 6, 7, 8, "NAME.EXU    "), base);
}

class HeaderOnFake : public ::testing::Test {
 protected:
  // The program keeps state in globals such as StartDirectory and Strength, which would carry over
  // from the test before.
  void SetUp() override { test::ResetProgramState(); }
  // Writes a header through the output stream into C:\H.SOL and returns its bytes.
  std::string Written(const FileInfo& source, uint32_t externalCrc, uint32_t internalCrc,
                      uint16_t method, int32_t packedSize) {
    FileInfo archive;
    archive.Name = "C:\\H.SOL";
    archive.Attr = kAttrArchive;
    const int code = test::CallOnFake(fake_, [&] {
      CreateOutput(archive, true, false, false);
      WriteHeader(externalCrc, internalCrc, method, 0, packedSize, source);
      Flush();
      CloseOutput(true);
    });
    EXPECT_EQ(code, -1);
    return fake_.FileBytes("C:\\H.SOL");
  }
  FileInfo Archive(const std::string& bytes) {
    fake_.AddFile("C:\\T.SOL", bytes);
    FileInfo info;
    info.Name = "C:\\T.SOL";
    // ReadHeader turns down a short file by this size before opening it, so it must match the
    // bytes.
    info.Size = static_cast<int32_t>(bytes.size());
    return info;
  }
  bool Valid(const std::string& bytes) {
    ArchiveHeader header;
    bool valid = false;
    const FileInfo archive = Archive(bytes);
    EXPECT_EQ(test::CallOnFake(fake_, [&] { valid = ReadHeader(archive, header); }), -1);
    return valid;
  }
  FakePlatform fake_;
};

TEST_F(HeaderOnFake, FieldsAreLittleEndianInTheirPlaces) {
  FileInfo source;
  source.Name = "C:\\DIR\\A.B";
  // Four different bytes, so a reversed order or a shifted field can't pass unseen.
  source.Size = 0x01020304;
  source.Time = 0x26650000u | 0x7104u;
  source.Attr = 0x21;
  const std::string bytes = Written(source, 0xA1B2C3D4u, 0x11223344u, 8, 0x0A0B0C0D);
  ASSERT_EQ(bytes.size(), 43u);
  EXPECT_EQ(bytes.substr(0, 3), "KAV");
  EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 0x6A);  // 10602
  EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 0x29);
  EXPECT_EQ(bytes[5], '\0');  // the check byte is written at completion
  EXPECT_EQ(Le(bytes, 6, 4), 0xA1B2C3D4u);
  EXPECT_EQ(Le(bytes, 10, 4), 0x11223344u);
  EXPECT_EQ(Le(bytes, 14, 2), 8u);
  EXPECT_EQ(Le(bytes, 16, 2), 0u);
  EXPECT_EQ(Le(bytes, 18, 4), 0x0A0B0C0Du);
  EXPECT_EQ(Le(bytes, 22, 4), 0x01020304u);
  EXPECT_EQ(Le(bytes, 26, 4), source.Time);
  EXPECT_EQ(static_cast<uint8_t>(bytes[30]), 0x21);
  EXPECT_EQ(bytes.substr(31), "A.B         ");
}

TEST_F(HeaderOnFake, LongHostNamesAreCutInTheFieldOnly) {
  FileInfo source;
  source.Name = "C:\\DIR\\LONGFILENAME.TEXT";
  EXPECT_EQ(Written(source, 0, 0, 1, 0).substr(31), "LONGFILE.TEX");
}

// A valid stored archive of `data`, made by the program itself.
std::string StoredArchive(FakePlatform& fake, const std::string& data) {
  fake.AddFile("C:\\W\\F.BIN", data);
  fake.ChangeDirectory("C:\\W");
  // No archive is named, so DefaultArchiveName puts F.SOL beside F.BIN.
  EXPECT_EQ(test::RunOnFake(fake, {"a", "-ms", "f.bin"}), 1);
  return fake.FileBytes("C:\\W\\F.SOL");
}

TEST_F(HeaderOnFake, EverySingleBitChangeOfBytes5To42IsDetected) {
  const std::string good = StoredArchive(fake_, std::string(300, 'q'));
  ASSERT_EQ(good.size(), 343u);
  ASSERT_TRUE(Valid(good));
  // The check is an exclusive or of bytes, so one flipped bit in a field flips just one bit of the
  // computed value, while a flip in byte 5 changes the stored value instead. Either way the two
  // differ.
  for (size_t at = 5; at < 43; ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
      EXPECT_FALSE(Valid(bad)) << "byte " << at << " bit " << bit;
    }
  }
}

TEST_F(HeaderOnFake, IdentifierAndVersionAreOutsideTheCheck) {
  const std::string good = StoredArchive(fake_, std::string(300, 'q'));
  for (size_t at = 0; at < 5; ++at) {
    std::string changed = good;
    changed[at] = static_cast<char>(changed[at] ^ 0x5A);
    // Reading accepts another version; refusing it is left to x and u.
    EXPECT_TRUE(Valid(changed)) << "byte " << at;
  }
}

TEST_F(HeaderOnFake, SizeRelation) {
  const std::string good = StoredArchive(fake_, std::string(300, 'q'));
  // The header accounts for 43 + 300 = 343 bytes; 344 and 342 are both refused.
  EXPECT_FALSE(Valid(good + "x"));
  EXPECT_FALSE(Valid(good.substr(0, good.size() - 1)));
  // An empty file stored: the header alone, PackedSize 0, both registers FFFFFFFF.
  FakePlatform other;
  // On fake_ the F.SOL made above already exists, and the program would ask about overwriting it;
  // a fresh host has none.
  const std::string empty = StoredArchive(other, "");
  ASSERT_EQ(empty.size(), 43u);
  EXPECT_EQ(Le(empty, 6, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le(empty, 10, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Le(empty, 18, 4), 0u);
  EXPECT_TRUE(Valid(empty));
}

TEST_F(HeaderOnFake, A42ByteFileIsNotValidAndNotOpened) {
  const std::string good = StoredArchive(fake_, std::string(300, 'q'));
  // Counted only now, because making the archive opens files too.
  const size_t opensBefore = static_cast<size_t>(fake_.CallCount(FakeOp::kOpenFile));
  EXPECT_FALSE(Valid(good.substr(0, 42)));
  EXPECT_EQ(static_cast<size_t>(fake_.CallCount(FakeOp::kOpenFile)), opensBefore);
}

TEST_F(HeaderOnFake, ReadGivesTheStoredFileAndItsTwelveCharacters) {
  fake_.AddFile("C:\\W\\A.B", "hello", kAttrArchive | kAttrReadOnly, 0x26650000u | 0x7104u);
  fake_.ChangeDirectory("C:\\W");
  // No method is given, but 5 bytes are below the 100 from which RunCompression packs, so the file
  // is stored.
  ASSERT_EQ(test::RunOnFake(fake_, {"a", "a.b"}), 1);
  const std::string bytes = fake_.FileBytes("C:\\W\\A.SOL");
  ArchiveHeader header;
  bool valid = false;
  const FileInfo archive = Archive(bytes);
  test::CallOnFake(fake_, [&] { valid = ReadHeader(archive, header); });
  ASSERT_TRUE(valid);
  EXPECT_EQ(header.Version, 10602);
  EXPECT_EQ(header.Method, kMethodStore);
  EXPECT_EQ(header.PackedSize, 5);
  EXPECT_EQ(header.Stored.Size, 5);
  EXPECT_EQ(header.Stored.Attr, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(header.Stored.Time, 0x26650000u | 0x7104u);
  EXPECT_EQ(header.Stored.Name, "A.B         ");
  // Stored data is the file's own bytes, so both checks run over the same five.
  EXPECT_EQ(header.ExternalCrc, header.InternalCrc);
  // The header holds the CRC register without the final inversion, which is why the empty file
  // above shows all ones and why ~ is needed here.
  EXPECT_EQ(~header.InternalCrc, 0x3610A686u);  // the CRC-32 of "hello"
}

}  // namespace
}  // namespace kavsol
