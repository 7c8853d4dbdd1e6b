// The message catalogue in English and Russian, and the choice between the two.
#include "shell/messages.h"

#include "shell/console.h"
#include "platform/cp866.h"

namespace kavsol {

// InChosenLanguage reads this flag on each call, but MessageTable keeps the language it was filled
// in. A later change would mix the two languages until the table is filled again.
bool RussianTexts = false;
std::array<Text, kMessageSlots> MessageTable;

namespace {

// No catalogue text may be longer than this; a longer one is cut.
constexpr size_t kMaxMessageLength = 116;

// The slot indexes MessageTable without a check, so it must lie within 0..25.
struct CatalogueEntry {
  int slot;
  const char* english;
  const char* russian;  // UTF-8 here, code page 866 in the table
};

// Slots 21, 23 and 24 have no text; slot 15 is filled on its own, before the memory check.
constexpr CatalogueEntry kCatalogue[] = {
    {kMsgRedundancyLabel, "Calculating redundancy of ", "Расчет избыточности файла "},
    {kMsgCrcLabel, "Calculating CRC of ", "Расчет контрольной суммы файла "},
    {kMsgStoringLabel, "Storing file ", "Сохранение файла "},
    {kMsgRestorationLabel, "Restoration from ", "Восстановление сохраненного файла "},
    {kMsgTestingLabel, "Testing archive ", "Проверка целостности архива "},
    {kMsgCompressionLabel, "Compression of ", "Сжатие файла "},
    {kMsgDecompressionLabel, "Decompression of ", "Распаковка файла "},
    {kMsgAlreadyExist, "already exist. Continue", "уже существует. Продолжить"},
    {kMsgAnalyzingLabel, "Analyzing file ", "Анализ файла "},
    {kMsgBadExternalCrc, "Message: Incorrect external CRC (archive is damaged).",
     "Сообщение: Внешняя контрольная сумма не верна (архив поврежден)."},
    {kMsgHeaderDamaged, "Message: Archive header is damaged in file ",
     "Сообщение: Поврежден заголовок архива "},
    {kMsgWrongFormat, "Message: Wrong format ! Type KAVSOL h for more information.",
     "Сообщение: Неверный формат ! Наберите KAVSOL h для справки."},
    {kMsgInternalError, "Message: KAVSOL internal error ! Please inform the author.",
     "Сообщение: Внутренняя ошибка KAVSOL ! Пожалуйста сообщите автору."},
    {kMsgHuffmanOverflow, "Error: Huffman coding overflow !",
     "Ошибка: Переполнение в кодировании Хаффмана !"},
    {kMsgNotFound, "not found !", "не найден !"},
    {kMsgWrongId,
     "has wrong archive ID.\r\n       Probably this file is not a KAVSOL archive.",
     "имеет неверный идентификатор архива.\r\n        Возможно, это не архив KAVSOL."},
    {kMsgFileMessage, "Message: File ", "Сообщение: Файл "},
    {kMsgFileError, "Error: File ", "Ошибка: Файл "},
    {kMsgPathError, "Error: Path ", "Ошибка: Путь "},
    {kMsgSizeError, "Message: Archive size error in ", "Сообщение: Ошибка размера архива "},
    {kMsgTime, "Time: ", "Время: "},
    {kMsgUnsupported, "Error: Archive format is not supported in current version.",
     "Ошибка: Формат архива не поддерживается в данной версии программы."},
};

// The cut comes after the conversion, where a Russian character is one byte. The Russian memory
// message has 99 characters and fits, but its UTF-8 form of 176 bytes would be cut, possibly
// inside a letter.
Text CatalogueText(const char* english, const char* russian) {
  Text text = InChosenLanguage(english, russian);
  if (text.size() > kMaxMessageLength) text.resize(kMaxMessageLength);
  return text;
}

}  // namespace

// The English text is passed on byte for byte, so it should stay plain ASCII.
Text InChosenLanguage(std::string_view english, std::string_view russian) {
  return RussianTexts ? Utf8ToCp866(russian) : Text(english);
}

// The whole value has to match: "Russian" is accepted, "ru_RU.UTF-8" is not.
bool SelectsRussian(const Text& value) { return UpcaseText(value) == "RUSSIAN"; }

void SelectLanguage() {
  // Either variable is enough; neither takes precedence over the other.
  Text value;
  // LANG is read only when LANGUAGE is missing or selects something else, which is why both can
  // share `value`. LANGUAGE=ENGLISH with LANG=RUSSIAN therefore still gives Russian.
  RussianTexts = (Host().GetEnvironment("LANGUAGE", value) && SelectsRussian(value)) ||
                 (Host().GetEnvironment("LANG", value) && SelectsRussian(value));
}

// Needs the language chosen first. The text ends in a blank because ExitNoMemory appends the
// amount directly.
void SetUpMemoryMessage() {
  MessageTable[kMsgNoMemory] = CatalogueText(
      "Error: There's not enough conventional memory for this operation. \r\n"
      "       It takes approximately ",
      "Ошибка: Для выполнения данной операции недостаточно оперативной памяти. \r\n"
      "        Необходимо около ");
}

void FillMessageTable() {
  for (const CatalogueEntry& entry : kCatalogue) {
    // Entries are placed by slot number, so their order in the catalogue is free. Slots without an
    // entry are left untouched, which keeps the memory message in slot 15.
    MessageTable[static_cast<size_t>(entry.slot)] = CatalogueText(entry.english, entry.russian);
  }
}

}  // namespace kavsol
