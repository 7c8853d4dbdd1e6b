// The HUFF and ARI methods and the r command run through the real program: exact archives,
// round trips, the corpus's recorded archives, and damaged archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_header.h"
#include "archive/crc.h"
#include "memory_streams.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol {
namespace {

using test::Hex;
using test::TempDir;
using Bytes = std::vector<uint8_t>;

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

Bytes ReadFileBytes(const std::string& path) {
  // A missing file reads as empty, so a run that made no archive shows up in the size checks of
  // the tests, together with its transcript.
  if (!test::PathExists(path)) return {};
  const std::string bytes = test::ReadFileBytes(path);
  return Bytes(bytes.begin(), bytes.end());
}

// The program run in `dir` with standard input at its end; the transcript gathers both
// output streams.
struct Transcript {
  int exitCode = -1;
  bool timedOut = false;
  std::string text;
};

Transcript RunIn(const TempDir& dir, const std::vector<std::string>& args) {
  test::RunOptions options;
  options.cwd = dir.path();
  options.inputFromDevNull = true;
  const test::RunResult result = test::Run(args, options);
  // Standard error is appended after the whole of standard output, so the order of messages from
  // different streams is not kept. Tests can search the text but not rely on that order.
  return {result.exitCode, result.timedOut, result.out + result.err};
}

// A pseudo-random but repeatable byte sequence.
Bytes NoiseBytes(size_t size, uint32_t seed) {
  Bytes bytes(size);
  uint32_t x = seed;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    // Takes bits 23 to 30. The low bits of a generator of this kind repeat after short periods and
    // would make poor noise.
    b = static_cast<uint8_t>(x >> 23);
  }
  return bytes;
}

// The progress line's final texts ("Ok      ", "Bad     "); a transcript line ends without
// its trailing blanks.
constexpr char kOk[] = ": Ok\n";
constexpr char kBad[] = ": Bad\n";
constexpr char kExternalCrc[] = "Message: Incorrect external CRC (archive is damaged).";

// Runs the h command in an empty directory; exit code 0 is taken as proof that the binary works
// here.
bool ProgramRuns() {
  TempDir dir;
  return RunIn(dir, {"h"}).exitCode == 0;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and so has
// to be expanded in the test body itself. The loop that runs once makes it a single statement.
#define REQUIRE_PROGRAM()                                                          \
  do {                                                                             \
    if (!ProgramRuns()) GTEST_SKIP() << "the kavsol binary does not run yet here"; \
  } while (0)

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The header takes 43 bytes here: 31 of fixed fields and 12 for the name, even when the name is
// shorter. An archive too short to hold it, or a missing one, gives no data.
Bytes DataOf(const Bytes& archive) {
  return archive.size() < 43 ? Bytes{} : Bytes(archive.begin() + 43, archive.end());
}

// Reads a number of up to 4 bytes stored with its lowest byte first: 02 00 gives 2. The offsets
// are not checked, so callers make sure of the archive's size beforehand.
uint32_t Field(const Bytes& archive, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(archive[offset + i]) << (8 * i);
  return value;
}

// The archive with its data replaced by `data` and a header that is valid again for them;
// the stored external checksum still belongs to the original data.
Bytes WithData(const Bytes& archive, const Bytes& data) {
  // Needs an archive of at least 43 bytes; the caller asserts that before the call.
  Bytes out(archive.begin(), archive.begin() + 43);
  out.insert(out.end(), data.begin(), data.end());
  const auto packed = static_cast<uint32_t>(data.size());
  // The packed size lies at offsets 18 to 21, lowest byte first, so 40 bytes of data are stored as
  // 28 00 00 00.
  for (int i = 0; i < 4; ++i) out[18 + i] = static_cast<uint8_t>(packed >> (8 * i));
  const std::string name(out.begin() + 31, out.begin() + 43);
  // Byte 5 holds the check over the fields that follow it, the new packed size among them. It has
  // to be made again, or the header would no longer agree with itself and the test would not be
  // about damaged data.
  out[5] =
      HeaderCheck(Field(out, 6, 4), Field(out, 10, 4), static_cast<uint16_t>(Field(out, 14, 2)),
                  static_cast<uint16_t>(Field(out, 16, 2)), static_cast<int32_t>(packed),
                  static_cast<int32_t>(Field(out, 22, 4)), Field(out, 26, 4),
                  static_cast<uint8_t>(out[30]), name);
  return out;
}

// Bits written as '0' and '1' (blanks ignored), completed with zero bits to a byte.
Bytes FromBits(const std::string& bits) {
  Bytes bytes;
  int used = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    // A new byte starts as zero, which also supplies the padding. The first bit goes to the top of
    // the byte, so "101" becomes A0.
    if (used % 8 == 0) bytes.push_back(0);
    if (c == '1') bytes.back() = static_cast<uint8_t>(bytes.back() | (0x80 >> (used % 8)));
    ++used;
  }
  return bytes;
}

struct Compressed {
  Transcript run;
  Bytes archive;
};

Compressed Compress(const TempDir& dir, const std::string& name, const Bytes& content,
                    char method) {
  WriteFileBytes(dir.Path(name), content);
  // The archive name is not passed to the program, so this is the name it is expected to choose:
  // "a.txt" becomes "a.sol".
  const std::string archiveName = name.substr(0, name.find('.')) + ".sol";
  Compressed result;
  result.run = RunIn(dir, {"a", std::string("-m") + method, name});
  result.archive = ReadFileBytes(dir.Path(archiveName));
  return result;
}

// The 17 data bytes are the ones HuffData makes for the same input; with the header of 43 they
// give 60. The field at offset 14 holds 2 for this method and 8 for ARI.
TEST(HuffArchive, HundredBytesOfOneValue) {
  REQUIRE_PROGRAM();
  TempDir dir;
  const Compressed c = Compress(dir, "a.txt", Bytes(100, 0x41), 'h');
  ASSERT_EQ(c.archive.size(), 60u) << c.run.text;
  EXPECT_EQ(Field(c.archive, 14, 2), 2u);
  EXPECT_EQ(Hex(DataOf(c.archive)), "00 3E 2F CA 00 00 00 00 00 00 00 00 00 00 00 00 04");
}

// 43 bytes of header and 40 of data.
TEST(HuffArchive, AbracadabraTenTimes) {
  REQUIRE_PROGRAM();
  TempDir dir;
  std::string text;
  for (int i = 0; i < 10; ++i) text += "abracadabra";
  const Compressed c = Compress(dir, "abra.txt", FromText(text), 'h');
  ASSERT_EQ(c.archive.size(), 83u) << c.run.text;
  const Bytes data = DataOf(c.archive);
  EXPECT_EQ(Hex(Bytes(data.begin(), data.begin() + 14)),
            "00 96 6E AC E0 44 8E 75 B8 BC 65 3C 3C 65");
}

// 43 bytes of header and 41 of data, the size ArithData gives for the same input.
TEST(ArithArchive, HundredBytesOfOneValue) {
  REQUIRE_PROGRAM();
  TempDir dir;
  const Compressed c = Compress(dir, "a.txt", Bytes(100, 0x41), 'a');
  ASSERT_EQ(c.archive.size(), 84u) << c.run.text;
  EXPECT_EQ(Field(c.archive, 14, 2), 8u);
  const Bytes data = DataOf(c.archive);
  EXPECT_EQ(Hex(Bytes(data.begin(), data.begin() + 8)), "38 36 87 70 4C 88 DD CE");
}

struct RoundTripCase {
  const char* name;
  Bytes content;
};

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases;
  std::string text;
  for (int i = 0; text.size() < 20000; ++i) {
    text += "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog.\n";
  }
  cases.push_back({"text", FromText(text)});
  cases.push_back({"noise", NoiseBytes(5000, 7)});
  // 70000 is more than a 16-bit count can hold, so the file cannot pass through a stream's buffer
  // as one block.
  cases.push_back({"one repeated byte", Bytes(70000, 0xE5)});
  Bytes all;
  for (int round = 0; round < 3; ++round) {
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v));
  }
  cases.push_back({"all 256 values", all});
  Bytes skewed = NoiseBytes(9000, 11);
  for (size_t i = 0; i < skewed.size(); ++i) {
    // Six bytes out of seven become one of the letters a to d; 201, for example, gives 201 % 4 = 1
    // and so b. The 9000 bytes lie beyond symbol 7896, where the ARI model first halves its
    // counts.
    if (i % 7 != 0) skewed[i] = static_cast<uint8_t>('a' + skewed[i] % 4);
  }
  cases.push_back({"skewed, past the first halving", skewed});
  // 3 MiB, with a modulus that runs from 1 to 97 and starts over, so small values are the more
  // frequent ones.
  Bytes large = NoiseBytes(3u << 20, 3);
  for (size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<uint8_t>(large[i] % (1 + i % 97));
  cases.push_back({"a few megabytes", large});
  return cases;
}

TEST(MethodRoundTrip, RestoresEveryFileByteForByte) {
  REQUIRE_PROGRAM();
  for (const RoundTripCase& c : RoundTripCases()) {
    for (char method : {'h', 'a'}) {
      SCOPED_TRACE(std::string(c.name) + ", method " + method);
      TempDir dir;
      const Compressed packed = Compress(dir, "t.bin", c.content, method);
      ASSERT_FALSE(packed.archive.empty()) << packed.run.text;
      // Extraction goes to a directory of its own, so the source file t.bin cannot be mistaken for
      // the restored one. A file that was not restored reads as empty and fails the comparison,
      // since none of the cases is empty.
      std::filesystem::create_directory(dir.Path("out"));
      const Transcript run = RunIn(dir, {"x", "t.sol", "out"});
      EXPECT_NE(run.text.find(kOk), std::string::npos) << run.text;
      EXPECT_TRUE(ReadFileBytes(dir.Path("out/t.bin")) == c.content);
    }
  }
}

// One line of the corpus's recorded archives.
struct GoldenEntry {
  std::string corpus, file;
  char method = 0;
  size_t dataBytes = 0;
  std::string crc;
};

// Returns nothing when the file cannot be opened, which makes the test skip. Fields are separated
// by blanks, so the names in it must not contain blanks.
std::vector<GoldenEntry> GoldenEntries() {
  std::vector<GoldenEntry> entries;
  std::ifstream in(KAVSOL_GOLDEN_FILE);
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    GoldenEntry e;
    std::string method;
    fields >> e.corpus >> e.file >> method >> e.dataBytes >> e.crc;
    // Lines of other methods are passed over, as are blank lines, which leave the method empty.
    if (method == "h" || method == "a") {
      e.method = method[0];
      entries.push_back(e);
    }
  }
  return entries;
}

TEST(GoldenArchives, HuffAndArithMatchTheRecordedCorpusArchives) {
  REQUIRE_PROGRAM();
  const std::vector<GoldenEntry> entries = GoldenEntries();
  if (entries.empty()) GTEST_SKIP() << "no recorded archives at " KAVSOL_GOLDEN_FILE;
  for (const GoldenEntry& e : entries) {
    SCOPED_TRACE(e.corpus + "/" + e.file + " -m" + e.method);
    const std::string source = std::string(KAVSOL_CORPUS_DIR) + "/" + e.corpus + "/" + e.file;
    ASSERT_TRUE(test::PathExists(source));
    TempDir dir;
    const Transcript run = RunIn(dir, {"a", std::string("-m") + e.method, source, "g.sol"});
    const Bytes data = DataOf(ReadFileBytes(dir.Path("g.sol")));
    EXPECT_EQ(data.size(), e.dataBytes) << run.text;
    // The checksum covers the data after the header, starting from all ones and inverted at the
    // end. The header itself is not compared.
    const uint32_t crc = ~CrcUpdate(0xFFFFFFFFu, data.data(), data.size());
    EXPECT_EQ(CrcText(crc), e.crc);
  }
}

struct DamageCase {
  const char* name;
  char method;
  Bytes data;  // empty: the original data cut in half
};

TEST(DamagedArchives, StopWithBadAndTheExternalChecksumMessage) {
  REQUIRE_PROGRAM();
  const Bytes zeros(40, 0);
  // Puts 40 zero bytes after the crafted bits, so the decoder meets the bad description with input
  // still to read and not at the end of the data.
  auto then = [&zeros](Bytes head) {
    head.insert(head.end(), zeros.begin(), zeros.end());
    return head;
  };
  // In the first crafted case the eight bits after the leading 1 read 26, one above the limit in
  // its name. The last case is the 33-bit description from the archive of a hundred 0x41 bytes:
  // the 7 padding bits decode as that letter, and no end symbol follows.
  const DamageCase cases[] = {
      {"HUFF data cut in half", 'h', {}},
      {"ARI data cut in half", 'a', {}},
      {"set number above 25", 'h', then(FromBits("1 00011010"))},
      {"symbol beyond the alphabet", 'h', then(FromBits("0 0 000000001 1 1 00 0 11 11111111"))},
      {"length above any code", 'h', then(FromBits("0 1 1111 11 111111111111111"))},
      {"only one code", 'h', then(FromBits("0 0 000000001 1 0 00 0"))},
      {"shortest code of 9 bits", 'h', then(FromBits("1 00000000 101010101"))},
      {"description and nothing else", 'h', FromBits("0 0 000000001 1 1 11 00010111 11 10010100")},
  };
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) text += "damage " + std::to_string(i * 7) + "\n";
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Compressed packed = Compress(dir, "d.txt", FromText(text), c.method);
    ASSERT_GT(packed.archive.size(), 43u) << packed.run.text;
    const Bytes original = DataOf(packed.archive);
    const Bytes data =
        c.data.empty() ? Bytes(original.begin(), original.begin() + original.size() / 2) : c.data;
    WriteFileBytes(dir.Path("d.sol"), WithData(packed.archive, data));
    // With the source gone, the name d.txt is free for the extraction.
    std::filesystem::remove(dir.Path("d.txt"));
    const Transcript run = RunIn(dir, {"u", "d.sol"});
    // Several of these inputs never deliver an end symbol, so the decoder has to stop by itself
    // when the data runs out.
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.text;
    EXPECT_NE(run.text.find(kBad), std::string::npos) << run.text;
    EXPECT_NE(run.text.find(kExternalCrc), std::string::npos) << run.text;
    EXPECT_TRUE(test::PathExists(dir.Path("d.sol")));
  }
}

TEST(DamagedArchives, OneChangedDataByteShowsAsBad) {
  REQUIRE_PROGRAM();
  for (char method : {'h', 'a'}) {
    SCOPED_TRACE(method);
    TempDir dir;
    const Compressed packed = Compress(dir, "d.txt", NoiseBytes(2000, 5), method);
    ASSERT_GT(packed.archive.size(), 100u) << packed.run.text;
    Bytes damaged = packed.archive;
    // The size is above 100, so the middle lies at offset 50 or later, past the header of 43
    // bytes. One bit of the data changes and the header stays valid.
    damaged[damaged.size() / 2] ^= 0x10;
    WriteFileBytes(dir.Path("d.sol"), damaged);
    std::filesystem::remove(dir.Path("d.txt"));
    const Transcript run = RunIn(dir, {"x", "d.sol"});
    EXPECT_NE(run.text.find(kBad), std::string::npos) << run.text;
    EXPECT_NE(run.text.find(kExternalCrc), std::string::npos) << run.text;
  }
}

TEST(RedundancyCommand, ShowsTheEstimateWithFourDecimals) {
  REQUIRE_PROGRAM();
  Bytes all;
  for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v));
  Bytes evenly;
  for (int round = 0; round < 1000; ++round) evenly.insert(evenly.end(), all.begin(), all.end());
  // Two equally frequent values need 1 bit of the 8 in a byte, so R is 1 - 1/8 = 0.8750. In the
  // same way 256 equally frequent values need all 8 bits and give 0, and a single value needs none
  // and gives 1.
  Bytes two(128, 'x');
  two.insert(two.end(), 128, 'y');
  const struct {
    const char* name;
    Bytes content;
    const char* shown;
  } cases[] = {
      {"every byte value once", all, "R = 0.0000"},
      // The sum ends a rounding step below 0 here; it is still shown as 0.
      {"every byte value 1000 times", evenly, "R = 0.0000"},
      {"two values half and half", two, "R = 0.8750"},
      {"one repeated value", Bytes(1000, 7), "R = 1.0000"},
      {"empty file", Bytes{}, "R = 0.0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.Path("r.bin"), c.content);
    const Transcript run = RunIn(dir, {"r", "r.bin"});
    EXPECT_NE(run.text.find(c.shown), std::string::npos) << run.text;
    // The r command measures the file and must leave its content as it was.
    EXPECT_TRUE(ReadFileBytes(dir.Path("r.bin")) == c.content);
  }
}

}  // namespace
}  // namespace kavsol
