// Archives that are short, foreign, damaged, too new or hostile, given to t, i, x and u of the
// real program: one message each, and nothing written where nothing may be.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_files.h"

namespace kavsol::test {
namespace {

// Damages copies of one good archive and checks what the real program says about each and leaves
// on disk. SetUp makes that archive by running the program; a test alters a copy at fixed offsets,
// writes it with Put, runs it through Command and looks for whole lines in the transcript. The
// check byte covers the header from offset 6 on, so a test either leaves it stale to get a damaged
// header or recomputes it to reach a later check.
constexpr const char* kUnsupported = "Error: Archive format is not supported in current version.";
constexpr const char* kBadCrc = "Message: Incorrect external CRC (archive is damaged).";

class DamagedArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_.Path("good.txt"), data_);
    // Exit code 1 is the normal end of a run here, not a failure.
    ASSERT_EQ(RunIn(dir_.path(), {"a", "-ms", "good.txt"}).exitCode, 1);
    good_ = ReadFileBytes(dir_.Path("good.sol"));
    // Storing leaves the data unpacked: 43 header bytes and 1000 data bytes make 1043, and data
    // byte n lies at offset 43 + n.
    ASSERT_EQ(good_.size(), 43 + data_.size());
    RemoveTree(dir_.Path("good.txt"));
    // x and u stop with a path error when their destination does not exist, so it has to be there
    // before they run.
    ASSERT_EQ(mkdir(dir_.Path("out").c_str(), 0755), 0);
  }
  // Writes `bytes` as `name` in the test directory; the program's DOS name of it.
  std::string Put(const std::string& name, const std::string& bytes) {
    WriteFileBytes(dir_.Path(name), bytes);
    return DosName(dir_.Path(name));
  }
  RunResult Command(const std::string& command, const std::string& name) {
    if (command == "x" || command == "u") return RunIn(dir_.path(), {command, name, "out"});
    return RunIn(dir_.path(), {command, name});
  }
  // Names in the output directory and in the test directory itself.
  std::vector<std::string> Entries(const std::string& directory) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  TempDir dir_;
  const std::string data_ = NoiseData(1000);
  std::string good_;
};

TEST_F(DamagedArchive, TenByteFileIsASizeError) {
  const std::string name = Put("short.sol", "0123456789");
  for (const char* command : {"t", "i", "x", "u"}) {
    const RunResult result = Command(command, "short.sol");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(HasLine(result.out, "Message: Archive size error in \"" + name + "\"."))
        << command << "\n" << result.out;
    EXPECT_NE(result.out.find("Time: "), std::string::npos);  // a normal end of the command
  }
  EXPECT_TRUE(Entries(dir_.Path("out")).empty());
  EXPECT_TRUE(PathExists(dir_.Path("short.sol")));  // u never removes what it cannot use
}

TEST_F(DamagedArchive, WrongIdentifierWithAFailingCheckIsNotAnArchive) {
  std::string bad = good_;
  bad[0] = 'P';
  // The identifier lies outside the check byte, so altering it alone would still be processed.
  // This flipped attribute bit makes the check fail as well, and only both together give the
  // wrong-ID message.
  bad[30] = static_cast<char>(bad[30] ^ 0x02);
  const std::string name = Put("foreign.sol", bad);
  for (const char* command : {"t", "i", "x"}) {
    const RunResult result = Command(command, "foreign.sol");
    EXPECT_TRUE(HasLineBlock(result.out, {"Error: File " + name + " has wrong archive ID.",
                                          "       Probably this file is not a KAVSOL archive."}))
        << command << "\n" << result.out;
  }
  EXPECT_TRUE(Entries(dir_.Path("out")).empty());
}

TEST_F(DamagedArchive, AlteredAttrIsADamagedHeader) {
  std::string bad = good_;
  // The check byte is left as it was and no longer matches, while the identifier is intact: that
  // gives the damaged-header message instead of the wrong-ID one.
  bad[30] = static_cast<char>(bad[30] ^ 0x01);
  const std::string name = Put("attr.sol", bad);
  for (const char* command : {"t", "i", "x", "u"}) {
    const RunResult result = Command(command, "attr.sol");
    EXPECT_TRUE(HasLine(result.out, "Message: Archive header is damaged in file \"" + name + "\"."))
        << command << "\n" << result.out;
  }
  EXPECT_TRUE(Entries(dir_.Path("out")).empty());
  EXPECT_TRUE(PathExists(dir_.Path("attr.sol")));
}

TEST_F(DamagedArchive, AppendedByteIsASizeError) {
  // The file has 1044 bytes where the header accounts for 43 + 1000 = 1043.
  const std::string name = Put("long.sol", good_ + "!");
  const RunResult result = Command("t", "long.sol");
  EXPECT_TRUE(HasLine(result.out, "Message: Archive size error in \"" + name + "\".")) << result.out;
}

TEST_F(DamagedArchive, AlteredDataByteIsBadButRestored) {
  std::string bad = good_;
  // Offset 543 is data byte 500. The header stays valid, so the change shows only when the CRC of
  // the data is compared.
  bad[43 + 500] = static_cast<char>(bad[43 + 500] ^ 0x40);
  const std::string name = Put("data.sol", bad);

  const RunResult tested = Command("t", "data.sol");
  EXPECT_TRUE(HasLineBlock(tested.out, {"Testing archive " + name + ": Bad", kBadCrc}))
      << tested.out;

  const RunResult extracted = Command("x", "data.sol");
  EXPECT_TRUE(HasLineBlock(extracted.out, {"Restoration from " + name + ": Bad", kBadCrc}))
      << extracted.out;
  // Stored data is copied out as it is, so the flipped bit turns up at the same place in the
  // restored file.
  std::string expected = data_;
  expected[500] = static_cast<char>(expected[500] ^ 0x40);
  EXPECT_EQ(ReadFileBytes(dir_.Path("out/good.txt")), expected);  // written all the same

  // Without this the existence check below could be met by the file x left behind instead of one
  // written by u.
  RemoveTree(dir_.Path("out/good.txt"));
  const RunResult updated = Command("u", "data.sol");
  EXPECT_TRUE(HasLine(updated.out, kBadCrc)) << updated.out;
  EXPECT_TRUE(PathExists(dir_.Path("out/good.txt")));
  EXPECT_EQ(ReadFileBytes(dir_.Path("data.sol")), bad);  // u keeps a damaged archive
}

TEST_F(DamagedArchive, OtherVersionsAreListedAndTestedButNotExtracted) {
  for (uint32_t version : {10599u, 10700u}) {
    std::string other = good_;
    PutHeaderField(other, 3, version, 2);  // outside the check: still a valid header
    Put("other.sol", other);
    EXPECT_TRUE(HasLine(Command("t", "other.sol").out,
                        "Testing archive " + DosName(dir_.Path("other.sol")) + ": Ok"));
    // The listing rounds to one decimal: 10599 shows as 0.6, as 10602 does, yet x and u still
    // refuse it, so they go by the full number.
    const std::string shownVersion = version == 10599u ? "0.6" : "0.7";
    EXPECT_TRUE(HasLine(Command("i", "other.sol").out,
                        "  Archive was created by KAVSOL (version " + shownVersion +
                            "), format: STORE."));
    for (const char* command : {"x", "u"}) {
      const RunResult result = Command(command, "other.sol");
      EXPECT_TRUE(HasLine(result.out, kUnsupported)) << version << command << "\n" << result.out;
    }
    EXPECT_TRUE(Entries(dir_.Path("out")).empty());
    EXPECT_TRUE(PathExists(dir_.Path("other.sol")));
  }
}

TEST_F(DamagedArchive, UnknownMethodIsListedButRefused) {
  std::string unknown = good_;
  PutHeaderField(unknown, 14, 9, 2);
  // The method is covered by the check byte; without this the file would be reported as having a
  // damaged header, not an unknown method.
  FixCheckByte(unknown);
  Put("nine.sol", unknown);
  EXPECT_TRUE(HasLine(Command("i", "nine.sol").out,
                      "  Archive was created by KAVSOL (version 0.6), format: UNKNOWN."));
  const RunResult listedRu = RunIn(dir_.path(), {"i", "nine.sol"}, "", {"LANG=russian"});
  EXPECT_TRUE(HasLine(listedRu.out,
                      "  Архив создан программой KAVSOL (версия 0.6), формат: НЕИЗВЕСТЕН."))
      << listedRu.out;
  EXPECT_TRUE(HasLine(Command("x", "nine.sol").out, kUnsupported));
  EXPECT_TRUE(Entries(dir_.Path("out")).empty());
}

TEST_F(DamagedArchive, AlteredIdentifierAloneIsStillProcessed) {
  std::string renamed = good_;
  renamed.replace(0, 3, "ZZZ");
  Put("zzz.sol", renamed);
  EXPECT_TRUE(HasLine(Command("t", "zzz.sol").out,
                      "Testing archive " + DosName(dir_.Path("zzz.sol")) + ": Ok"));
  Command("x", "zzz.sol");
  EXPECT_EQ(ReadFileBytes(dir_.Path("out/good.txt")), data_);
}

TEST_F(DamagedArchive, ControlCharactersOfAStoredNameAreNotListedRaw) {
  // Nine characters, padded with three blanks. Escape, carriage return and line feed each become
  // an underscore in the listing, so a stored name can't clear the screen or break the line.
  Put("ctl.sol", WithStoredName(good_, "A\x1B[2J\rB\nC"));
  const RunResult result = Command("i", "ctl.sol");
  EXPECT_EQ(result.out.find('\x1B'), std::string::npos);
  EXPECT_NE(result.out.find("  ║A_[2J_B_C   │      1000│"), std::string::npos) << result.out;
}

TEST_F(DamagedArchive, StoredNamesNeverLeaveTheDestination) {
  struct NameCase {
    std::string stored;
    std::string restoredAs;  // "" = refused
  };
  // What follows the last backslash, slash or drive colon is kept and written in lower case; a
  // rest that is empty, only dots or holds a control character is refused. The literal with \x01
  // is split because \x01B would be read as one character, and the one with a zero byte needs its
  // length given or it would end there.
  const NameCase cases[] = {
      {"..\\EVIL.TXT", "evil.txt"}, {"../../EVIL", "evil"},   {"C:EVIL.TXT", "evil.txt"},
      {"\\TMP\\EVIL", "evil"},      {"/ETC/EVIL", "evil"},    {"SUB\\..\\X.Y", "x.y"},
      {"..", ""},                   {".", ""},                {"..\\..", ""},
      {"DIR\\", ""},                {"", ""},                 {"A\x01" "B", ""},
      {std::string("A\0B", 3), ""}, {"TAB\tNAME", ""},        {"\x7F", ""},
  };
  // Counted before the first case is written; later cases overwrite the same hostile.sol, so the
  // count stays one above this.
  const std::vector<std::string> before = Entries(dir_.path());
  for (const NameCase& c : cases) {
    const std::string name = Put("hostile.sol", WithStoredName(good_, c.stored));
    const RunResult result = Command("x", "hostile.sol");
    if (c.restoredAs.empty()) {
      EXPECT_TRUE(HasLine(result.out,
                          "Message: Archive header is damaged in file \"" + name + "\"."))
          << c.stored << "\n" << result.out;
      EXPECT_TRUE(Entries(dir_.Path("out")).empty()) << c.stored;
    } else {
      EXPECT_EQ(ReadFileBytes(dir_.Path("out/" + c.restoredAs)), data_) << c.stored;
      EXPECT_EQ(Entries(dir_.Path("out")).size(), 1u) << c.stored;
      // The next case expects to find out either empty or holding just its own file.
      RemoveTree(dir_.Path("out/" + c.restoredAs));
    }
    // Nothing appeared beside the archive or above the test directory's files.
    std::vector<std::string> now = Entries(dir_.path());
    EXPECT_EQ(now.size(), before.size() + 1) << c.stored;  // hostile.sol
  }
  EXPECT_FALSE(PathExists(dir_.Path("evil.txt")));
  EXPECT_FALSE(PathExists(dir_.Path("evil")));
}

}  // namespace
}  // namespace kavsol::test
