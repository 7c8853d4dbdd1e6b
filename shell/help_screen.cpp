// The help screen: three pages of usage notes in the chosen language, a key between pages.
#include "shell/help_screen.h"

#include <cstdlib>

#include "platform/cp866.h"
#include "shell/console.h"
#include "shell/messages.h"

namespace kavsol {

namespace {

// Each page is a list of lines, each written with a line end; nullptr stands for the line
// that names the program, its version and build, and the credit line. Russian lines are
// UTF-8 here and shown in code page 866.
constexpr const char* kEnglishPage1[] = {
    "",
    nullptr,  // name, version, build and the credit line
    "",
    "Usage: KAVSOL <COMMAND> [-m<METHOD>] <FILE NAME | ARCHIVE NAME> [ARCHIVE NAME]",
    "",
    "       COMMANDS: a - compression without removing source file",
    "                 p - compression with removing source file (packing)",
    "                 x - extracting without removing archive file",
    "                 u - extracting with removing archive file (unpacking)",
    "                 i - archive contents review ",
    "                 t - testing archive (external CRC check)",
    "                 c - file CRC calculating (any file)",
    "                 r - file redundancy calculating (any file)",
    "                 h - help information (now on the screen)",
    "",
    "        METHODS: {f|n|b} - method LZBAH: (f)ast, (n)ormal, (b)est ",
    "                           default method - \"b\" (if no \"-m<METHOD>\")",
    "                 m - method LZBAH(MM) (best + multimedia)",
    "                 m1,m2,m3,m4 - multimedia methods MM1,MM2,MM3,MM4",
    "                 h - Huffman coding (zero model)",
    "                 s - storing without compression",
    "",
    "Notes: (1) KAVSOL can process only single files.  This ideology",
    "       is reflected in program name \"KAV + SOL\".",
    "",
};

constexpr const char* kEnglishPage2[] = {
    "       (2) The default archive extension is \"SOL\". If  ARCHIVE NAME  is not de-",
    "       fined, archive will be named <FILE NAME without extention>.SOL",
    "       (3) When extracting you can specify the destination after  ARCHIVE NAME.",
    "       Extracted file will be put into this path.",
    "       (4) When using \"p\"  and  \"u\" commands  source file can be partly removed",
    "       during the working process.  It provides  the  possibility of processing",
    "       in the case, when the amount of free disk space is less than the size of",
    "       the file after processing. Remember, that partly removed file can not be",
    "       recovered,  so, if by some reasons the amount of free disk space becomes",
    "       too small, you may lose the data !  If you get a warning message in mul-",
    "       titasking system, try  to free some amount of disk memory simultaneously",
    "       from another process.",
    "",
    "Examples: kavsol a -mm3 pict.bmp g:\\cat\\pict.kav",
    "          kavsol p tune.wav",
    "          kavsol x tune.sol g:\\cat",
    "          kavsol t g:\\cat\\pict.kav",
    "          kavsol r pict.bmp ",
    "",
    "For russian users: For packer russification set corresponding DOS environment:",
    "                   \"set LANGUAGE=RUSSIAN\" or \"set LANG=RUSSIAN\".",
    "",
    "Full documentation can be found in file \"kavsol.man\".",
    "",
};

// Columns must be counted in characters, not in the bytes of this source: a Cyrillic letter takes
// two bytes in UTF-8 but one in code page 866, so the indents line up only after the conversion in
// HelpPageLines.
constexpr const char* kRussianPage1[] = {
    "",
    nullptr,  // name, version, build and the credit line
    "",
    "Использование: KAVSOL <КОМАНДА> [-m<МЕТОД>] <ИМЯ ФАЙЛА|ИМЯ АРХИВА> [ИМЯ АРХИВА]",
    "",
    "               КОМАНДЫ: a - сжатие без удаления исходного файла",
    "                        p - сжатие с удалением исходного файла",
    "                        x - распаковка (восстановление) без удаления архива",
    "                        u - распаковка (восстановление) с удалением архива",
    "                        i - информация о содержимом архива",
    "                        t - проверка целостности архива (внешнее CRC)",
    "                        c - расчет контрольной суммы произвольного файла",
    "                        r - расчет избыточности произвольного файла",
    "                        h - справка (то, что сейчас на экране)",
    "",
    "                МЕТОДЫ: {f|n|b} - метод LZBAH: (f)ast, (n)ormal, (b)est",
    "                                  по умолчанию - \"b\" (в отсутствии \"-m<МЕТОД>\")",
    "                        m - сжатие методом LZBAH(MM) (\"b\" + мультимедиа)",
    "                        m1,m2,m3,m4 - сжатие методами MM1,MM2,MM3,MM4 ",
    "                        h - кодирование Хаффмана (нулевая модель)",
    "                        s - архивирование без сжатия (сохранение)",
    "",
    "Замечания: (1) Утилита KAVSOL позволяет сжимать тольно одиночные файлы.",
    "           Эта идеология отражена в названии программы: \"KAV + SOL\".",
    "",
};

// Not a line-by-line translation of the English page: the note on LANGUAGE and LANG is left out,
// since whoever sees this page already has Russian chosen, and a sentence is added saying that
// with enough free disk space the source file is removed only after processing. Both versions
// still have 24 lines.
constexpr const char* kRussianPage2[] = {
    "           (2) Расширение архива по умолчанию  - \"SOL\". Если ИМЯ АРХИВА не оп-",
    "           ределено, то архив получит имя <ИМЯ ФАЙЛА без расширения>.SOL.",
    "           (3) При распаковке вы можете указать каталог после ИМЯ АРХИВА, куда",
    "           попадет распакованный файл.",
    "           (4) При использовании  команд  \"p\"  и  \"u\"  исходный файл может быть",
    "           частично удален. Это  сделано  для обеспечения возможности обработки",
    "           информации в случае,  когда  размер  выходного файла превышает объем",
    "           свободного дискового пространства.  Имейте в виду, что частично уда-",
    "           ленный файл не восстанавливается,  и  что, если по каким-то причинам",
    "           объем свободного места  на диске уменьшится во время выполнения ука-",
    "           занных команд до нуля, это  может привести к информационным потерям.",
    "           При получении предупреждения  о нехватке  дисковой памяти в многоза-",
    "           дачной системе попытайтесь освободить место на диске из другого про-",
    "           цесса. При наличии достаточного количества свободной дисковой памяти",
    "           исходный файл удаляется только после обработки.",
    "",
    "Примеры:   kavsol a -mm3 pict.bmp g:\\cat\\pict.kav",
    "           kavsol p tune.wav",
    "           kavsol x tune.sol g:\\cat",
    "           kavsol t g:\\cat\\pict.kav",
    "           kavsol r pict.bmp ",
    "",
    "Полная документация находится в файле \"kavsol.man\".",
    "",
};
// Unlike the first two pages, this one has no empty entry at its end: no key prompt follows it.
constexpr const char* kEnglishPage3[] = {
    "KAVSOL is at an early stage of its development.",
    "Remarks, problem reports and ideas are welcome: they shape the next versions.",
    "Thank you for trying the program.",
};

// The empty line shown after this text comes from HelpScreen, so HelpPageLines(3) returns three
// lines in either language.
constexpr const char* kRussianPage3[] = {
    "KAVSOL находится на ранней стадии разработки.",
    "Замечания, сообщения об ошибках и предложения будут приняты с благодарностью.",
    "Спасибо, что пользуетесь программой.",
};

// A view of one page table, which it does not own; the tables are static, so the pointer stays
// valid. The count is needed because nullptr is a real entry (the version line) and cannot mark
// the end.
struct HelpPage {
  const char* const* lines;
  size_t count;
};

// N is deduced from the array, so adding or removing a help line needs no count to be updated.
// Tables of different lengths also get one common type this way, which the language choice in
// HelpPageLines relies on.
template <size_t N>
constexpr HelpPage Page(const char* const (&lines)[N]) {
  return {lines, N};
}

// BuildText pads to two columns, so build 2 appears as "build  2" with two blanks.
Text VersionLine() {
  Text line = InChosenLanguage("Packer KAVSOL (version ", "Компрессор KAVSOL (версия ");
  line += VersionText();
  line += InChosenLanguage(", build ", ", билд ");
  line += BuildText();
  line += "). ";
  line += CreditLine();
  return line;
}

// The key prompt in white; any key, or the end of the keys, turns the page. Output that
// nobody watches as it comes (a pager, a file) gets the pages one after the other: a key
// wait would only take keys from the pager.
void WaitAndTurnPage() {
  Platform& host = Host();
  // ConsoleWrite is called directly because WriteText would set light grey again and the prompt
  // would lose its white.
  host.SetTextColor(kWhite, kBlack);
  host.ConsoleWrite(InChosenLanguage("Press any key to continue ...",
                                     "Для продолжения нажмите любую клавишу ..."));
  host.SetTextColor(kLightGrey, kBlack);
  // The prompt has no line end and ReadKey may block, so the flush has to come before the wait.
  host.FlushConsole();
  if (host.OutputIsTerminal()) (void)host.ReadKey();
  host.ClearScreen();
}

}  // namespace

std::vector<Text> HelpPageLines(int page) {
  // The order of the entries is the page order. If kHelpPages grows without a new entry here, the
  // extra element is {nullptr, 0} and shows as an empty page; if it shrinks, the surplus entry
  // does not compile.
  const HelpPage pages[kHelpPages] = {
      RussianTexts ? Page(kRussianPage1) : Page(kEnglishPage1),
      RussianTexts ? Page(kRussianPage2) : Page(kEnglishPage2),
      RussianTexts ? Page(kRussianPage3) : Page(kEnglishPage3),
  };
  std::vector<Text> lines;
  // Page numbers start at 1, so 0 or 4 gives an empty list here instead of an index outside the
  // array.
  if (page < 1 || page > kHelpPages) return lines;
  const HelpPage& chosen = pages[page - 1];
  for (size_t i = 0; i < chosen.count; ++i) {
    const char* line = chosen.lines[i];
    // VersionLine is already in code page 866, as InChosenLanguage converts its Russian parts, so
    // it must not pass through Utf8ToCp866 a second time. Only the table lines are still UTF-8.
    lines.push_back(line == nullptr ? VersionLine() : Utf8ToCp866(line));
  }
  return lines;
}

void HelpScreen() {
  for (int page = 1; page <= kHelpPages; ++page) {
    // The prompt comes before pages 2 and 3 only, so there are two waits at most and the last page
    // is not cleared away before the exit.
    if (page > 1) WaitAndTurnPage();
    for (const Text& line : HelpPageLines(page)) {
      WriteText(line);
      NewLine();
    }
  }
  if (RussianTexts) NewLine();
  SetCursorVisible(true);
  // Flushed before Exit, so that the last page does not depend on what Exit does with pending
  // output.
  Host().FlushConsole();
  Host().Exit(0);
  std::abort();  // not reached: Exit never returns
}

}  // namespace kavsol
