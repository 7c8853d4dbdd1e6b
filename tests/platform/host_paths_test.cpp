// DOS arguments and paths <-> host paths: conversion, case-insensitive lookup, new names.
#include "platform/host_paths.h"
#include "platform/recent_lookups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/cp866.h"
#include "support/temp_dir.h"

namespace kavsol {
namespace {

using test::TempDir;
using test::WriteFileBytes;

TEST(DosArgument, SlashesBecomeBackslashesAndRootsGetTheDrive) {
  struct Case {
    const char* host;
    Text dos;
  };
  const Case cases[] = {
      {"/tmp/a.txt", "C:\\tmp\\a.txt"},
      {"sub/a.txt", "sub\\a.txt"},
      {"/", "C:\\"},
      {"a", "a"},
      {"-mb", "-mb"},
      {"sub\\a.txt", "sub\\a.txt"},  // a backslash typed stays a separator
      {"D:\\x", "D:\\x"},
      {"", ""},
      {"./a", ".\\a"},
      {"//srv", "C:\\\\srv"},
  };
  for (const Case& c : cases) EXPECT_EQ(DosArgument(c.host), c.dos) << c.host;
}

TEST(DosArgument, NamesAreConvertedToTheCodePage) {
  EXPECT_EQ(DosArgument("/tmp/файл.txt"), "C:\\tmp\\" + Utf8ToCp866("файл.txt"));
  EXPECT_EQ(DosArgument("caf\xC3\xA9.txt"), "caf_.txt");
}

TEST(DosPathOfHost, HostDirectoriesInDosForm) {
  EXPECT_EQ(DosPathOfHost("/"), "C:\\");
  EXPECT_EQ(DosPathOfHost("/home/ann/work"), "C:\\home\\ann\\work");
  EXPECT_EQ(DosPathOfHost("/home/ann/"), "C:\\home\\ann");
  EXPECT_EQ(DosPathOfHost("/данные"), "C:\\" + Utf8ToCp866("данные"));
}

TEST(NewHostName, LowerCaseWithHostForbiddenCharactersReplaced) {
  EXPECT_EQ(NewHostName("PICT.SOL"), "pict.sol");
  EXPECT_EQ(NewHostName("KAVP$$$.$$$"), "kavp$$$.$$$");
  EXPECT_EQ(NewHostName(Utf8ToCp866("ФАЙЛ.TXT")), "файл.txt");
  EXPECT_EQ(NewHostName(Text("A/B\0C", 5)), "a_b_c");
}

class HostPathLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetLookups();  // the files below are made behind the host's back
    ForgetTypedNames();
    mkdir(dir_.Path("Data").c_str(), 0755);
    WriteFileBytes(dir_.Path("Data/pict.bmp"), "x");
    WriteFileBytes(dir_.Path("Data/Report.TXT"), "x");
  }
  void TearDown() override { ForgetTypedNames(); }
  std::string Host(const Text& dos) {
    std::string host;
    EXPECT_EQ(HostPathOf(dos, dir_.path(), host), 0) << dos;
    return host;
  }
  TempDir dir_;
};

TEST_F(HostPathLookup, ComponentsAreFoundWithoutRegardToCase) {
  EXPECT_EQ(Host("DATA\\PICT.BMP"), dir_.Path("Data/pict.bmp"));
  EXPECT_EQ(Host("data\\report.txt"), dir_.Path("Data/Report.TXT"));
  EXPECT_EQ(Host("DATA\\"), dir_.Path("Data"));
  EXPECT_EQ(Host("DATA"), dir_.Path("Data"));
  EXPECT_EQ(Host(DosPathOfHost(dir_.path()) + "\\DATA\\PICT.BMP"), dir_.Path("Data/pict.bmp"));
}

TEST_F(HostPathLookup, AbsoluteRelativeDotsAndDrives) {
  std::string host;
  EXPECT_EQ(HostPathOf("C:\\", dir_.path(), host), 0);
  EXPECT_EQ(host, "/");
  EXPECT_EQ(HostPathOf("\\", dir_.path(), host), 0);
  EXPECT_EQ(host, "/");
  EXPECT_EQ(HostPathOf("C:\\..\\..", dir_.path(), host), 0);
  EXPECT_EQ(host, "/");
  EXPECT_EQ(Host("DATA\\.\\..\\DATA\\PICT.BMP"), dir_.Path("Data/pict.bmp"));
  EXPECT_EQ(Host("c:DATA"), dir_.Path("Data"));  // C: without a backslash: its current directory
  EXPECT_EQ(Host(""), dir_.path());
  EXPECT_EQ(HostPathOf("D:\\DATA", dir_.path(), host), ENOENT);
  EXPECT_EQ(HostPathOf("A:", dir_.path(), host), ENOENT);
}

TEST_F(HostPathLookup, NamesNotThereAreLowerCase) {
  EXPECT_EQ(Host("DATA\\PICT.SOL"), dir_.Path("Data/pict.sol"));
  EXPECT_EQ(Host("NEW\\SUB\\KAVP$$$.$$$"), dir_.Path("new/sub/kavp$$$.$$$"));
  EXPECT_EQ(Host(Utf8ToCp866("DATA\\ОТЧЁТ.TXT")), dir_.Path("Data/отчЁт.txt"));  // Ё has no pair
}

TEST_F(HostPathLookup, AnExactMatchWinsThenTheFirstInByteOrder) {
  WriteFileBytes(dir_.Path("Data/PICT.BMP"), "y");
  WriteFileBytes(dir_.Path("Data/Pict.bmp"), "z");
  EXPECT_EQ(Host("DATA\\PICT.BMP"), dir_.Path("Data/PICT.BMP"));
  EXPECT_EQ(Host("DATA\\pict.bmp"), dir_.Path("Data/pict.bmp"));
  EXPECT_EQ(Host("DATA\\PiCt.BmP"), dir_.Path("Data/PICT.BMP"));  // "PICT" < "Pict" < "pict"
}

TEST_F(HostPathLookup, RussianNamesMatchInEitherCase) {
  WriteFileBytes(dir_.Path("Data/отчёт.txt"), "x");
  std::string name;
  ASSERT_TRUE(FindHostName(dir_.Path("Data"), Utf8ToCp866("ОТЧёТ.TXT"), name));
  EXPECT_EQ(name, "отчёт.txt");
  EXPECT_FALSE(FindHostName(dir_.Path("Data"), Utf8ToCp866("ОТЧЁТ.TXT"), name));  // ё is not Ё
}

// Two names the code page cannot hold would both show as CAF_.TXT inside the program: such
// a name is found only by the spelling typed, never through its '_' form.
TEST_F(HostPathLookup, HostNamesWithCharactersTheCodePageLacksAreFoundOnlyAsTyped) {
  WriteFileBytes(dir_.Path("Data/caf\xC3\xA9.txt"), "x");
  EXPECT_EQ(Host("DATA\\CAF_.TXT"), dir_.Path("Data/caf_.txt"));  // new, not the other one
  RememberTypedNames("data/caf\xC3\xBC.txt");  // café's neighbour cafü, new: made as typed
  EXPECT_EQ(Host("DATA\\CAF_.TXT"), dir_.Path("Data/caf\xC3\xBC.txt"));
  RememberTypedNames("caf\xC3\xA9.txt");
  EXPECT_EQ(Host("DATA\\CAF_.TXT"), dir_.Path("Data/caf\xC3\xA9.txt"));
  WriteFileBytes(dir_.Path("Data/caf_.txt"), "x");  // a name of its own letters
  ForgetTypedNames();
  ForgetLookups();
  EXPECT_EQ(Host("DATA\\CAF_.TXT"), dir_.Path("Data/caf_.txt"));
}

TEST_F(HostPathLookup, ANewNameTypedWithCharactersTheCodePageLacksIsMadeAsTyped) {
  EXPECT_EQ(Host("DATA\\__.SOL"), dir_.Path("Data/__.sol"));
  RememberTypedNames("Out.SOL");                  // the code page holds it: small letters
  RememberTypedNames("\xE6\x8A\xA5\xE5\x91\x8A.sol");  // 报告.sol
  EXPECT_EQ(Host("DATA\\OUT.SOL"), dir_.Path("Data/out.sol"));
  EXPECT_EQ(Host("DATA\\__.SOL"), dir_.Path("Data/\xE6\x8A\xA5\xE5\x91\x8A.sol"));
  // Also beside a name of the same '_' form: that one is another file.
  WriteFileBytes(dir_.Path("Data/__.sol"), "x");
  ForgetLookups();
  EXPECT_EQ(Host("DATA\\__.SOL"), dir_.Path("Data/\xE6\x8A\xA5\xE5\x91\x8A.sol"));
  RememberTypedNames("__.sol");  // typed as well: the name of its own letters is meant too
  EXPECT_EQ(Host("DATA\\__.SOL"), dir_.Path("Data/__.sol"));
}

TEST_F(HostPathLookup, TheSpellingTypedWinsOverAnExactMatchOfTheDosForm) {
  WriteFileBytes(dir_.Path("Data/PICT.BMP"), "y");
  EXPECT_EQ(Host("DATA\\PICT.BMP"), dir_.Path("Data/PICT.BMP"));
  RememberTypedNames("Data/pict.bmp");
  EXPECT_EQ(Host("DATA\\PICT.BMP"), dir_.Path("Data/pict.bmp"));
  RememberTypedNames("sub\\Pict.bmp");  // typed later, and not there: the first spelling stays
  EXPECT_EQ(Host("DATA\\PICT.BMP"), dir_.Path("Data/pict.bmp"));
  // A spelling that is not there leaves the lookup as it was.
  RememberTypedNames("report.txt");
  EXPECT_EQ(Host("DATA\\REPORT.TXT"), dir_.Path("Data/Report.TXT"));
}

// Typed names are told apart by length before they are looked up: every length, around
// the last one told apart on its own (63) and beyond it, still finds its spelling.
TEST_F(HostPathLookup, TheSpellingTypedWinsAtEveryLength) {
  for (const size_t length : {1, 2, 62, 63, 64, 65, 130}) {
    const std::string lower(length, 'q');
    const std::string upper(length, 'Q');
    WriteFileBytes(dir_.Path("Data/" + upper), "u");
    WriteFileBytes(dir_.Path("Data/" + lower), "l");
    ForgetLookups();
    EXPECT_EQ(Host("DATA\\" + upper), dir_.Path("Data/" + upper)) << length;
    RememberTypedNames("Data/" + lower);
    EXPECT_EQ(Host("DATA\\" + upper), dir_.Path("Data/" + lower)) << length;
    ForgetTypedNames();
    EXPECT_EQ(Host("DATA\\" + upper), dir_.Path("Data/" + upper)) << length;
  }
}

TEST_F(HostPathLookup, LongNamesAreNeverCut) {
  const std::string longName(200, 'l');
  WriteFileBytes(dir_.Path("Data/" + longName + ".extension"), "x");
  EXPECT_EQ(Host("DATA\\" + Cp866Upper(longName) + ".EXTENSION"),
            dir_.Path("Data/" + longName + ".extension"));
}

}  // namespace
}  // namespace kavsol
