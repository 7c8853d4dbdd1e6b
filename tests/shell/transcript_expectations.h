// Exact texts the shell writes into a transcript (UTF-8), shared by the end-to-end tests.
#pragma once

#include <string>

namespace kavsol::test {

// Takes a string and not a char, because the frame block is three bytes in UTF-8 and the count
// constructor of std::string repeats a single byte. Repeat("▀", 6) gives 18 bytes that fill six
// columns; a count of zero or less gives an empty string.
inline std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Has to stand above the banners, which are built from it. Being inline, it can sit in a header
// included by several test sources and still be one object.
inline const std::string kFrame = Repeat("▀", 6);

// The three banner lines: an empty one, the framed title, the lower frame.
inline const std::string kEnglishBanner =
    "\n" + kFrame + "  KAVSOL  (version 0.6, build  2). A compressor for single files   " +
    kFrame + "\n" + kFrame + std::string(67, ' ') + kFrame + "\n";
// Both banners have the same shape: 6 + 67 + 6 = 79 columns, one short of an 80-column row, so
// they do not wrap there. The Russian title has 56 characters and is padded with eleven spaces to
// reach 67; the English one has 64 and needs three. Count characters and not bytes when changing
// the text, since each Cyrillic letter takes two bytes, and keep the 67 spaces of the lower frame
// in step.
inline const std::string kRussianBanner =
    "\n" + kFrame + "  KAVSOL  (версия 0.6, билд  2). Сжатие одиночных файлов           " +
    kFrame + "\n" + kFrame + std::string(67, ' ') + kFrame + "\n";

// The second newline is the empty line after the message and part of the expected text. The banner
// is not included, so a test that compares a whole transcript has to put it in front.
inline const std::string kEnglishWrongFormat =
    "Message: Wrong format ! Type KAVSOL h for more information.\n\n";
// The counterpart of the English message, with the same single line and the same empty line after
// it; the command to type stays in Latin letters.
inline const std::string kRussianWrongFormat =
    "Сообщение: Неверный формат ! Наберите KAVSOL h для справки.\n\n";

// The help as one text, with its own heading in place of the framed banner. The line "Press any
// key to continue ..." occurs twice and divides it into three pages, so a run needs two keys to
// reach the end. The compiler joins the pieces, so each must carry its own \n, and a doubled
// backslash stands for one: g:\\cat is written as g:\cat. Spacing, spelling and words split by
// hyphens count in an exact comparison. terminal_linux_test.cpp looks for parts of this text, such
// as "continue ..." and the closing thanks, so a change of wording has to be made there too.
inline const std::string kEnglishHelp =
    "\n"
    "Packer KAVSOL (version 0.6, build  2). A compressor for single files\n"
    "\n"
    "Usage: KAVSOL <COMMAND> [-m<METHOD>] <FILE NAME | ARCHIVE NAME> [ARCHIVE NAME]\n"
    "\n"
    "       COMMANDS: a - compression without removing source file\n"
    "                 p - compression with removing source file (packing)\n"
    "                 x - extracting without removing archive file\n"
    "                 u - extracting with removing archive file (unpacking)\n"
    "                 i - archive contents review\n"
    "                 t - testing archive (external CRC check)\n"
    "                 c - file CRC calculating (any file)\n"
    "                 r - file redundancy calculating (any file)\n"
    "                 h - help information (now on the screen)\n"
    "\n"
    "        METHODS: {f|n|b} - method LZBAH: (f)ast, (n)ormal, (b)est\n"
    "                           default method - \"b\" (if no \"-m<METHOD>\")\n"
    "                 m - method LZBAH(MM) (best + multimedia)\n"
    "                 m1,m2,m3,m4 - multimedia methods MM1,MM2,MM3,MM4\n"
    "                 h - Huffman coding (zero model)\n"
    "                 s - storing without compression\n"
    "\n"
    "Notes: (1) KAVSOL can process only single files.  This ideology\n"
    "       is reflected in program name \"KAV + SOL\".\n"
    "\n"
    "Press any key to continue ...\n"
    "       (2) The default archive extension is \"SOL\". If  ARCHIVE NAME  is not de-\n"
    "       fined, archive will be named <FILE NAME without extention>.SOL\n"
    "       (3) When extracting you can specify the destination after  ARCHIVE NAME.\n"
    "       Extracted file will be put into this path.\n"
    "       (4) When using \"p\"  and  \"u\" commands  source file can be partly removed\n"
    "       during the working process.  It provides  the  possibility of processing\n"
    "       in the case, when the amount of free disk space is less than the size of\n"
    "       the file after processing. Remember, that partly removed file can not be\n"
    "       recovered,  so, if by some reasons the amount of free disk space becomes\n"
    "       too small, you may lose the data !  If you get a warning message in mul-\n"
    "       titasking system, try  to free some amount of disk memory simultaneously\n"
    "       from another process.\n"
    "\n"
    "Examples: kavsol a -mm3 pict.bmp g:\\cat\\pict.kav\n"
    "          kavsol p tune.wav\n"
    "          kavsol x tune.sol g:\\cat\n"
    "          kavsol t g:\\cat\\pict.kav\n"
    "          kavsol r pict.bmp\n"
    "\n"
    "For russian users: For packer russification set corresponding DOS environment:\n"
    "                   \"set LANGUAGE=RUSSIAN\" or \"set LANG=RUSSIAN\".\n"
    "\n"
    "Full documentation can be found in file \"kavsol.man\".\n"
    "\n"
    "Press any key to continue ...\n"
    "KAVSOL is at an early stage of its development.\n"
    "Remarks, problem reports and ideas are welcome: they shape the next versions.\n"
    "Thank you for trying the program.\n";

// Has the same two pauses and three pages as the English help but is not a line-by-line
// translation. It lacks the paragraph on setting LANGUAGE or LANG, and note (4) adds that with
// enough free disk space the source file is removed only after processing. It also ends with an
// empty line, which the English text does not, so an expectation cannot be carried over from one
// language to the other by swapping the words. The columns line up in characters; in bytes the
// Cyrillic lines are much longer.
inline const std::string kRussianHelp =
    "\n"
    "Компрессор KAVSOL (версия 0.6, билд  2). Сжатие одиночных файлов\n"
    "\n"
    "Использование: KAVSOL <КОМАНДА> [-m<МЕТОД>] <ИМЯ ФАЙЛА|ИМЯ АРХИВА> [ИМЯ АРХИВА]\n"
    "\n"
    "               КОМАНДЫ: a - сжатие без удаления исходного файла\n"
    "                        p - сжатие с удалением исходного файла\n"
    "                        x - распаковка (восстановление) без удаления архива\n"
    "                        u - распаковка (восстановление) с удалением архива\n"
    "                        i - информация о содержимом архива\n"
    "                        t - проверка целостности архива (внешнее CRC)\n"
    "                        c - расчет контрольной суммы произвольного файла\n"
    "                        r - расчет избыточности произвольного файла\n"
    "                        h - справка (то, что сейчас на экране)\n"
    "\n"
    "                МЕТОДЫ: {f|n|b} - метод LZBAH: (f)ast, (n)ormal, (b)est\n"
    "                                  по умолчанию - \"b\" (в отсутствии \"-m<МЕТОД>\")\n"
    "                        m - сжатие методом LZBAH(MM) (\"b\" + мультимедиа)\n"
    "                        m1,m2,m3,m4 - сжатие методами MM1,MM2,MM3,MM4\n"
    "                        h - кодирование Хаффмана (нулевая модель)\n"
    "                        s - архивирование без сжатия (сохранение)\n"
    "\n"
    "Замечания: (1) Утилита KAVSOL позволяет сжимать тольно одиночные файлы.\n"
    "           Эта идеология отражена в названии программы: \"KAV + SOL\".\n"
    "\n"
    "Для продолжения нажмите любую клавишу ...\n"
    "           (2) Расширение архива по умолчанию  - \"SOL\". Если ИМЯ АРХИВА не оп-\n"
    "           ределено, то архив получит имя <ИМЯ ФАЙЛА без расширения>.SOL.\n"
    "           (3) При распаковке вы можете указать каталог после ИМЯ АРХИВА, куда\n"
    "           попадет распакованный файл.\n"
    "           (4) При использовании  команд  \"p\"  и  \"u\"  исходный файл может быть\n"
    "           частично удален. Это  сделано  для обеспечения возможности обработки\n"
    "           информации в случае,  когда  размер  выходного файла превышает объем\n"
    "           свободного дискового пространства.  Имейте в виду, что частично уда-\n"
    "           ленный файл не восстанавливается,  и  что, если по каким-то причинам\n"
    "           объем свободного места  на диске уменьшится во время выполнения ука-\n"
    "           занных команд до нуля, это  может привести к информационным потерям.\n"
    "           При получении предупреждения  о нехватке  дисковой памяти в многоза-\n"
    "           дачной системе попытайтесь освободить место на диске из другого про-\n"
    "           цесса. При наличии достаточного количества свободной дисковой памяти\n"
    "           исходный файл удаляется только после обработки.\n"
    "\n"
    "Примеры:   kavsol a -mm3 pict.bmp g:\\cat\\pict.kav\n"
    "           kavsol p tune.wav\n"
    "           kavsol x tune.sol g:\\cat\n"
    "           kavsol t g:\\cat\\pict.kav\n"
    "           kavsol r pict.bmp\n"
    "\n"
    "Полная документация находится в файле \"kavsol.man\".\n"
    "\n"
    "Для продолжения нажмите любую клавишу ...\n"
    "KAVSOL находится на ранней стадии разработки.\n"
    "Замечания, сообщения об ошибках и предложения будут приняты с благодарностью.\n"
    "Спасибо, что пользуетесь программой.\n"
    "\n";

}  // namespace kavsol::test
