// The program's texts that the manuals quote are the program's texts: each one exists in
// the sources, and every catalogue and file-error text is quoted in the manual of its
// language.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docs/doc_reading.h"
#include "fileio/file_errors.h"
#include "platform/cp866.h"
#include "shell/messages.h"

namespace kavsol::docs {
namespace {

namespace fs = std::filesystem;

// The sources are read and parsed once, at the first call; the static local then serves each later
// lookup. Only these five directories are searched, so a program text that lives elsewhere counts
// as absent until its directory is added here.
const std::vector<std::string>& ProgramLiterals() {
  static const std::vector<std::string> literals = [] {
    const fs::path root(KAVSOL_SOURCE_DIR);
    return LiteralsOfSources({root / "shell", root / "fileio", root / "archive", root / "entropy",
                              root / "lzbah"});
  }();
  return literals;
}

bool InSources(const std::string& text) {
  // A quote may be part of a longer literal, since a substring is enough. A quote put together
  // from two separate literals is not found, because each literal is searched on its own.
  const auto& literals = ProgramLiterals();
  return std::any_of(literals.begin(), literals.end(), [&text](const std::string& literal) {
    return literal.find(text) != std::string::npos;
  });
}

DocReading Read(const char* file, DocKind kind) {
  return ReadDocument(ReadWholeFile(fs::path(KAVSOL_SOURCE_DIR) / "docs" / file), kind);
}

struct QuotingDocument {
  const char* file;
  DocKind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. It makes a failing parameter show as its file name instead of raw bytes.
void PrintTo(const QuotingDocument& document, std::ostream* out) { *out << document.file; }

class QuotedTexts : public testing::TestWithParam<QuotingDocument> {};

TEST_P(QuotedTexts, AreTheProgramsOwnTexts) {
  const DocReading reading = Read(GetParam().file, GetParam().kind);
  // Without this stop, a reader that finds nothing would let the loop below pass without checking
  // a single text.
  ASSERT_FALSE(reading.quoted.empty()) << "no quoted text found: the reader is broken";
  for (const QuotedText& quoted : reading.quoted) {
    EXPECT_TRUE(InSources(quoted.text))
        << GetParam().file << ":" << quoted.line << ": \"" << quoted.text
        << "\" is not a text of the program";
  }
}

TEST_P(QuotedTexts, OpenAndCloseOnOneLine) {
  const DocReading reading = Read(GetParam().file, GetParam().kind);
  for (int line : reading.unbalancedQuoteLines) {
    ADD_FAILURE() << GetParam().file << ":" << line << ": a quote is not closed on its line";
  }
}

std::string DocumentName(const testing::TestParamInfo<QuotingDocument>& info) {
  std::string name = info.param.file;
  // GoogleTest accepts only letters, digits and underscores in a parameter's name: "kavsol.ru.man"
  // becomes "kavsol_ru_man".
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Manuals, QuotedTexts,
                         testing::Values(QuotingDocument{"kavsol.man", DocKind::kPlainText},
                                         QuotingDocument{"kavsol.ru.man", DocKind::kPlainText},
                                         QuotingDocument{"kavsol.1", DocKind::kRoff}),
                         DocumentName);

// The pieces a catalogue text is shown in: a text with a line break is two lines on the
// screen, the second one indented; the manual quotes each line without the indent.
std::vector<std::string> ShownPieces(const Text& cp866) {
  std::vector<std::string> pieces;
  // The conversion comes first, so that the pieces compare byte for byte with the UTF-8 quotes of
  // the manual.
  const std::string text = Cp866ToUtf8(cp866);
  size_t start = 0;
  for (;;) {
    const size_t brk = text.find("\r\n", start);
    // For "AB\r\n  CD" the first round finds the break at 2 and cuts "AB"; the next starts at 4,
    // finds none and takes the rest, "  CD", which loses its indent below.
    std::string piece = text.substr(start, brk == std::string::npos ? std::string::npos
                                                                    : brk - start);
    // In a piece of spaces alone nothing is found, the erase count is npos and the whole piece
    // goes. The next line then drops it, so an empty message asks for no quote.
    piece.erase(0, piece.find_first_not_of(' '));
    if (!piece.empty()) pieces.push_back(piece);
    // Tested only after the piece is stored, or the text behind the last line break would be lost.
    if (brk == std::string::npos) break;
    start = brk + 2;
  }
  return pieces;
}

// The match is exact, unlike the substring search of InSources: a manual that quotes only part of
// a line, or loses a trailing space, fails.
bool QuotedIn(const DocReading& reading, const std::string& text) {
  return std::any_of(reading.quoted.begin(), reading.quoted.end(),
                     [&text](const QuotedText& quoted) { return quoted.text == text; });
}

struct LanguageManual {
  const char* file;
  bool russian;
};

void PrintTo(const LanguageManual& manual, std::ostream* out) { *out << manual.file; }

class EveryMessage : public testing::TestWithParam<LanguageManual> {
 protected:
  // The language flag is global and has to be set before the test body fills its tables of texts.
  void SetUp() override { RussianTexts = GetParam().russian; }
  // Reset for whatever test runs next in the same process, which would otherwise inherit the
  // Russian setting.
  void TearDown() override { RussianTexts = false; }
};

TEST_P(EveryMessage, OfTheCatalogueIsQuotedInTheManual) {
  SetUpMemoryMessage();
  FillMessageTable();
  const DocReading reading = Read(GetParam().file, DocKind::kPlainText);
  for (int slot = 0; slot < kMessageSlots; ++slot) {
    for (const std::string& piece : ShownPieces(Message(slot))) {
      EXPECT_TRUE(QuotedIn(reading, piece))
          << GetParam().file << " does not quote message " << slot << ": \"" << piece << "\"";
    }
  }
}

TEST_P(EveryMessage, OfTheFileLayerIsQuotedInTheManual) {
  FillFileErrorTexts();
  const DocReading reading = Read(GetParam().file, DocKind::kPlainText);
  // Walks the enumerators by number, so they must stay consecutive from kClose to kTemp; a kind
  // added outside that range goes unchecked.
  for (int kind = static_cast<int>(FileErrorKind::kClose);
       kind <= static_cast<int>(FileErrorKind::kTemp); ++kind) {
    // Not cut by ShownPieces: the manual has to quote this text whole, in one quote.
    const std::string text = Cp866ToUtf8(FileErrorText(static_cast<FileErrorKind>(kind)));
    EXPECT_TRUE(QuotedIn(reading, text))
        << GetParam().file << " does not quote the file-error text \"" << text << "\"";
  }
}

std::string LanguageName(const testing::TestParamInfo<LanguageManual>& info) {
  return info.param.russian ? "Russian" : "English";
}

// The flag must fit the file's language, because it selects the texts that are looked for in that
// file.
INSTANTIATE_TEST_SUITE_P(Languages, EveryMessage,
                         testing::Values(LanguageManual{"kavsol.man", false},
                                         LanguageManual{"kavsol.ru.man", true}),
                         LanguageName);

// The reader itself, on small documents whose right reading is plain to see.
TEST(DocReader, GroupsExamplesIntoSessionsAndReadsTheirExitCodes) {
  const std::string text =
      "Prose with \"Time: \" quoted.\n"
      "  $ kavsol a pict.bmp          # $? = 1\n"
      "  ----\n"
      "Screen \"not checked\n"
      "  ----\n"
      "  $ kavsol t pict.sol          # $? = 1\n"
      "\n"
      "  $ kavsol h                   # $? = 0\n"
      "  $ kavsol c pict.bmp\n";
  const DocReading reading = ReadDocument(text, DocKind::kPlainText);
  ASSERT_EQ(reading.examples.size(), 4u);
  // The screen between the two dashed lines does not end a session; the blank line after the
  // second command does.
  EXPECT_EQ(reading.examples[0].session, reading.examples[1].session);
  EXPECT_NE(reading.examples[1].session, reading.examples[2].session);
  EXPECT_EQ(reading.examples[2].session, reading.examples[3].session);
  EXPECT_EQ(reading.examples[0].expectedExit, 1);
  EXPECT_EQ(reading.examples[2].expectedExit, 0);
  // A command without a "# $? =" note has no expected exit code, shown as -1.
  EXPECT_EQ(reading.examples[3].expectedExit, -1);
  EXPECT_EQ(reading.examples[1].line, 6);
  ASSERT_EQ(reading.quoted.size(), 1u);
  EXPECT_EQ(reading.quoted[0].text, "Time: ");
  // The lone quote in "Screen \"not checked" lies between the dashed lines, so it counts neither
  // as quoted text nor as unbalanced.
  EXPECT_TRUE(reading.unbalancedQuoteLines.empty());
}

TEST(DocReader, ReadsRoffExamplesAndSkipsMarkup) {
  const std::string text =
      ".TH X 1 \"\" \"a\"\n"
      "Shows \\(dqCRC = \\(dq and \"R = \".\n"
      ".EX\n"
      "$ kavsol a \\-mm3 pict.bmp   # $? = 1\n"
      "$ kavsol t pict.sol         # $? = 1\n"
      ".EE\n"
      ".EX\n"
      "$ kavsol c c:\\efile        # $? = 1\n"
      ".EE\n";
  const DocReading reading = ReadDocument(text, DocKind::kRoff);
  ASSERT_EQ(reading.examples.size(), 3u);
  // The roff escape \- is read as a plain hyphen, and the exit-code note stays part of the
  // command.
  EXPECT_EQ(reading.examples[0].command, "kavsol a -mm3 pict.bmp   # $? = 1");
  // In roff a session is one .EX/.EE block: the first holds two commands, the second one.
  EXPECT_EQ(reading.examples[0].session, reading.examples[1].session);
  EXPECT_NE(reading.examples[1].session, reading.examples[2].session);
  // The escape \e becomes one backslash: 16 characters up to the end of "file", then two of the
  // padding spaces.
  EXPECT_EQ(reading.examples[2].command.substr(0, 18), "kavsol c c:\\file  ");
  // The quotes on the .TH line are macro arguments and are not counted, while \(dq opens and
  // closes a quote just as a plain quote mark does.
  ASSERT_EQ(reading.quoted.size(), 2u);
  EXPECT_EQ(reading.quoted[0].text, "CRC = ");
  EXPECT_EQ(reading.quoted[1].text, "R = ");
}

TEST(DocReader, FindsAnUnclosedQuote) {
  const DocReading reading = ReadDocument("one \"two\"\nthree \"four\n", DocKind::kPlainText);
  EXPECT_EQ(reading.unbalancedQuoteLines, std::vector<int>{2});
}

TEST(SourceLiterals, AreJoinedAndUnescapedAsTheCompilerDoes) {
  // Holds what could mislead a simple scanner: quotes in both kinds of comment, a quote as a
  // character constant, a digit separator that looks like an opening apostrophe, and a raw string
  // with quotes inside.
  const std::string source =
      "// \"in a comment\"\n"
      "const char* a = \"Error: \" \"File \\\"x\\\"\\r\\n\";  /* \"no\" */\n"
      "char c = '\"'; int n = 65'000;\n"
      "auto r = R\"(raw \"text\")\";\n"
      "call(\"one\", \"two\");\n"
      "Text t = \"\\xDB\\xB0\";\n";
  const std::vector<std::string> literals = StringLiterals(source);
  // Neighbouring literals join into one, but a comma keeps "one" and "two" apart.
  const std::vector<std::string> expected = {"Error: File \"x\"\r\n", "raw \"text\"", "one",
                                             "two", "\xDB\xB0"};
  EXPECT_EQ(literals, expected);
}

}  // namespace
}  // namespace kavsol::docs
