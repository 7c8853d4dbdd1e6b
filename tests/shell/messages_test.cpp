// The language choice and the texts of the catalogue and the help pages.
#include <gtest/gtest.h>

#include "shell/console.h"
#include "platform/cp866.h"
#include "shell/help_screen.h"
#include "shell/messages.h"

namespace kavsol {
namespace {

// Letter case does not matter, but the whole value must match: blanks are not trimmed, and a
// locale name or a code page suffix selects English.
TEST(Language, OnlyTheWholeWordSelectsRussian) {
  struct Case {
    const char* value;
    bool russian;
  };
  const Case cases[] = {
      {"RUSSIAN", true},  {"russian", true},        {"Russian", true},
      {"ru_RU", false},   {"RUSSIAN.CP866", false}, {"", false},
      {" RUSSIAN", false}, {"RUSSIAN ", false},     {"ENGLISH", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectsRussian(c.value), c.russian) << c.value;
}

class CatalogueTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { RussianTexts = GetParam(); }
  // The language is a global of the process, so it goes back to English for the tests that follow.
  void TearDown() override { RussianTexts = false; }
};

TEST_P(CatalogueTest, EverySlotFitsAndHoldsOnlyCodePageCharacters) {
  // Both calls come after the language is set, since the table holds the texts of the language in
  // force when it was filled.
  SetUpMemoryMessage();
  FillMessageTable();
  for (int slot = 0; slot < kMessageSlots; ++slot) {
    const Text& text = Message(slot);
    // These three slots must be empty in both languages, and the others must have a text.
    const bool empty = slot == 21 || slot == 23 || slot == 24;
    EXPECT_EQ(text.empty(), empty) << "slot " << slot;
    EXPECT_LT(text.size(), 116u) << "slot " << slot;
    EXPECT_EQ(text.find('_'), Text::npos) << "slot " << slot;
  }
}

TEST_P(CatalogueTest, HelpLinesFitTheScreen) {
  for (int page = 1; page <= kHelpPages; ++page) {
    const std::vector<Text> lines = HelpPageLines(page);
    EXPECT_FALSE(lines.empty());
    for (const Text& line : lines) {
      // The code page has one byte per character, so size() is also the width in columns.
      EXPECT_LE(line.size(), 79u) << line;
      EXPECT_EQ(line.find('_'), Text::npos) << line;
    }
  }
  // Page 2 and its key prompt fill the 25 rows of the screen.
  EXPECT_EQ(HelpPageLines(2).size(), 24u);
  EXPECT_EQ(HelpPageLines(3).size(), 3u);
}

// Runs the tests above twice, with false for English and true for Russian.
INSTANTIATE_TEST_SUITE_P(BothLanguages, CatalogueTest, ::testing::Bool());

TEST(Catalogue, TwoLineTextsIndentTheirSecondLine) {
  RussianTexts = false;
  SetUpMemoryMessage();
  FillMessageTable();
  // The second line starts under the text after the prefix: seven blanks for "Error: ", eight for
  // the Russian word. The text ends open, as the amount is printed after it.
  EXPECT_EQ(Message(kMsgNoMemory),
            "Error: There's not enough conventional memory for this operation. \r\n"
            "       It takes approximately ");
  EXPECT_EQ(Message(kMsgWrongId),
            "has wrong archive ID.\r\n       Probably this file is not a KAVSOL archive.");
  // A change of language needs the table filled anew, so both calls are repeated.
  RussianTexts = true;
  SetUpMemoryMessage();
  FillMessageTable();
  EXPECT_EQ(Message(kMsgNoMemory),
            Utf8ToCp866("Ошибка: Для выполнения данной операции недостаточно оперативной памяти. \r\n"
                  "        Необходимо около "));
  EXPECT_EQ(Message(kMsgTime), Utf8ToCp866("Время: "));
  RussianTexts = false;
}

}  // namespace
}  // namespace kavsol
