// The C interface: what each function returns for intact and for damaged archives, and for
// arguments it cannot take.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kavsol/kavsol.h"
#include "library_inputs.h"

namespace kavsol::test {
namespace {

// Compresses through the C interface with a fixed time and fixed attributes, which the header test
// expects to read back. The bytes are copied with their length, so zeros inside survive, and the
// library's buffer is released here; callers own just the string.
std::string Compress(const std::string& data, const char* method = "b",
                     const char* name = "DATA.BIN") {
  void* archive = nullptr;
  size_t size = 0;
  EXPECT_EQ(kavsol_compress(data.data(), data.size(), method, name, 0x5A2B6C3Du, 0x21, &archive,
                            &size),
            KAVSOL_OK);
  std::string bytes(static_cast<const char*>(archive), size);
  kavsol_free(archive);
  return bytes;
}

// Restores and also holds every failing call to one rule: no buffer and a size of 0 are handed
// out. Pass no `data` where the result code alone matters.
kavsol_result Restore(const std::string& archive, std::string* data = nullptr) {
  void* bytes = nullptr;
  size_t size = 0;
  const kavsol_result result =
      kavsol_restore(archive.data(), archive.size(), nullptr, &bytes, &size);
  if (result != KAVSOL_OK) {
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
  }
  if (data != nullptr) data->assign(static_cast<const char*>(bytes), size);
  kavsol_free(bytes);
  return result;
}

// The check byte the header's fields call for, written in place.
void Recheck(std::string& archive) {
  uint32_t x = 0;
  // Reads a little-endian field from its highest byte down: 34 12 gives 0x1234. The cast to
  // uint8_t keeps a byte of 0x80 or more from being sign-extended into the upper bits.
  const auto field = [&archive](size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
      value = (value << 8) | static_cast<uint8_t>(archive[at + static_cast<size_t>(i)]);
    }
    return value;
  };
  // Covers offsets 6 to 30 here and the twelve name bytes below. Bytes 0 to 5 stay out, so a
  // changed version at 3 and 4 does not alter the check byte.
  x = field(6, 4) ^ field(10, 4) ^ field(14, 2) ^ field(16, 2) ^ field(18, 4) ^ field(22, 4) ^
      field(26, 4) ^ field(30, 1);
  for (size_t i = 31; i < 43; ++i) x ^= static_cast<uint8_t>(archive[i]);
  // Folds the four bytes into one by XOR: 0x12345678 gives 78 ^ 56 ^ 34 ^ 12 = 0x08.
  archive[5] = static_cast<char>((x ^ (x >> 8) ^ (x >> 16) ^ (x >> 24)) & 0xFFu);
}

TEST(CInterface, EveryMethodRestoresWhatItCompressed) {
  for (const LibraryInput& input : LibraryInputs()) {
    for (const std::string& method : MethodLetters()) {
      SCOPED_TRACE(input.name + " -m" + method);
      std::string restored;
      ASSERT_EQ(Restore(Compress(input.bytes, method.c_str()), &restored), KAVSOL_OK);
      EXPECT_TRUE(restored == input.bytes);
    }
  }
}

TEST(CInterface, TheHeaderHoldsWhatTheCallGave) {
  const std::string text = LibraryInputs()[0].bytes.substr(0, 5000);
  const std::string archive = Compress(text, "H", "c:\\dir/LONGFILENAME.TEXT");
  kavsol_header header{};
  ASSERT_EQ(kavsol_read_header(archive.data(), archive.size(), &header), KAVSOL_OK);
  EXPECT_EQ(header.version, 10602);
  EXPECT_EQ(header.method, 2);
  EXPECT_EQ(header.size, 5000);
  EXPECT_EQ(header.packed_size, static_cast<int32_t>(archive.size()) - KAVSOL_HEADER_SIZE);
  EXPECT_EQ(header.time, 0x5A2B6C3Du);
  EXPECT_EQ(header.attributes, 0x21);
  // The path is dropped at either kind of separator, then the name is cut to eight characters and
  // the extension to three.
  EXPECT_STREQ(header.name, "LONGFILE.TEX");
  EXPECT_EQ(header.file_crc, kavsol_crc32(0xFFFFFFFFu, text.data(), text.size()));
  EXPECT_EQ(header.packed_crc, kavsol_crc32(0xFFFFFFFFu, archive.data() + KAVSOL_HEADER_SIZE,
                                            archive.size() - KAVSOL_HEADER_SIZE));
}

TEST(CInterface, SmallDataAreStoredWhateverTheMethod) {
  kavsol_header header{};
  const std::string archive = Compress(std::string(99, 'x'), "b");
  ASSERT_EQ(kavsol_read_header(archive.data(), archive.size(), &header), KAVSOL_OK);
  EXPECT_EQ(header.method, 1);
}

// One way to spoil an intact archive, in place. An `apply` that changes a field under the check
// byte must call Recheck, or the archive is refused for that byte instead of for the damage meant.
struct Damage {
  const char* name;
  void (*apply)(std::string& archive);
  kavsol_result expected;
};

const Damage kDamages[] = {
    {"shorter than a header", [](std::string& a) { a.resize(42); }, KAVSOL_DAMAGED_HEADER},
    {"a byte cut off the data", [](std::string& a) { a.pop_back(); }, KAVSOL_DAMAGED_HEADER},
    {"a wrong check byte", [](std::string& a) { a[5] = static_cast<char>(a[5] ^ 1); },
     KAVSOL_DAMAGED_HEADER},
    {"a flipped data bit", [](std::string& a) { a[200] = static_cast<char>(a[200] ^ 4); },
     KAVSOL_DAMAGED_DATA},
    {"another format version",
     [](std::string& a) {
       // Low byte first: 0x294A is 10570, while the intact 10602 is 0x296A.
       a[3] = static_cast<char>(0x4A);  // 10570: minor version 5
       a[4] = static_cast<char>(0x29);
       Recheck(a);
     },
     KAVSOL_UNSUPPORTED},
    {"an unknown method",
     [](std::string& a) {
       a[14] = 9;
       Recheck(a);
     },
     KAVSOL_UNSUPPORTED},
    {"a stored name that leads nowhere",
     [](std::string& a) {
       // Exactly twelve characters, padded with blanks, fill offsets 31 to 42; the literal's
       // terminator is not copied.
       std::memcpy(&a[31], "..          ", 12);
       Recheck(a);
     },
     KAVSOL_DAMAGED_HEADER},
    {"a file checksum that differs",
     [](std::string& a) {
       // The packed data stay intact, so the difference shows once the restored bytes are checked,
       // hence a result other than KAVSOL_DAMAGED_DATA.
       a[10] = static_cast<char>(a[10] ^ 1);
       Recheck(a);
     },
     KAVSOL_RESTORED_MISMATCH},
};

TEST(CInterface, DamagedArchivesAreRefusedWithWhatIsWrong) {
  const std::string text = LibraryInputs()[0].bytes.substr(0, 20000);
  for (const std::string& method : MethodLetters()) {
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(method + ": " + damage.name);
      // A fresh archive for each entry, so that damages do not add up.
      std::string archive = Compress(text, method.c_str());
      damage.apply(archive);
      EXPECT_EQ(Restore(archive), damage.expected);
    }
  }
}

TEST(CInterface, AnyBytesAfterAValidHeaderAreRefusedOrRestoredNeverMore) {
  // Data replaced by noise under an intact header: refused, never a crash or an endless run.
  const std::string text = LibraryInputs()[0].bytes.substr(0, 20000);
  uint32_t seed = 7;
  for (const std::string& method : MethodLetters()) {
    std::string archive = Compress(text, method.c_str());
    for (size_t i = 43; i < archive.size(); ++i) {
      // A fixed seed makes the noise the same on every run, and unsigned arithmetic wraps by
      // definition. Bits 16 to 23 are taken because the low bits of such a generator repeat after
      // short periods.
      seed = seed * 1103515245u + 12345u;
      archive[i] = static_cast<char>(seed >> 16);
    }
    EXPECT_NE(Restore(archive), KAVSOL_OK) << method;
  }
}

TEST(CInterface, ArgumentsItCannotTakeAreRefused) {
  void* out = nullptr;
  // Starts at 1 so that the check for 0 below proves the refused call reset it.
  size_t size = 1;
  EXPECT_EQ(kavsol_compress("abc", 3, "q", "A", 0, 0, &out, &size), KAVSOL_BAD_ARGUMENT);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(kavsol_compress(nullptr, 3, "b", "A", 0, 0, &out, &size), KAVSOL_BAD_ARGUMENT);
  EXPECT_EQ(kavsol_compress("abc", 3, "b", "A", 0, 0, nullptr, &size), KAVSOL_BAD_ARGUMENT);
  EXPECT_EQ(kavsol_restore(nullptr, 5, nullptr, &out, &size), KAVSOL_BAD_ARGUMENT);
  EXPECT_EQ(kavsol_read_header("abc", 3, nullptr), KAVSOL_BAD_ARGUMENT);
  // Names no restored file could take: such an archive would be refused on restoring.
  for (const char* name : {"", "..", "DIR\\", "A\001B"}) {
    // An octal escape takes at most three digits, so the last name is A, the byte 1, then B.
    EXPECT_EQ(kavsol_compress("abc", 3, "b", name, 0, 0, &out, &size), KAVSOL_BAD_ARGUMENT)
        << name;
  }
  EXPECT_EQ(kavsol_compress("abc", 3, "b", nullptr, 0, 0, &out, &size), KAVSOL_BAD_ARGUMENT);
}

TEST(CInterface, ChecksumAndRedundancyAreTheProgramsOwn) {
  // 0xCBF43926 is the standard CRC-32 check value for these nine digits. The function leaves out
  // the final inversion, so the caller starts with all ones and inverts the result.
  EXPECT_EQ(~kavsol_crc32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  const std::string same(1000, 'z');
  EXPECT_DOUBLE_EQ(kavsol_redundancy(same.data(), same.size()), 1.0);
  std::string everyByte;
  // The cast wraps, so each of the 256 byte values occurs four times: an even spread with no
  // redundancy, against 1.0 for a single repeated value. The tolerance allows for rounding.
  for (int i = 0; i < 256 * 4; ++i) everyByte += static_cast<char>(i);
  EXPECT_NEAR(kavsol_redundancy(everyByte.data(), everyByte.size()), 0.0, 1e-12);
  EXPECT_EQ(kavsol_redundancy(nullptr, 0), 0.0);
  EXPECT_EQ(kavsol_version(), static_cast<unsigned>(KAVSOL_VERSION_NUMBER));
}

}  // namespace
}  // namespace kavsol::test
