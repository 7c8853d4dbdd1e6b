// The i command's contents listing, framed and coloured, in English or Russian.
#include "archive/listing.h"

#include <cstdio>

#include "archive/crc.h"
#include "platform/cp866.h"
#include "shell/console.h"
#include "shell/messages.h"

namespace kavsol {

namespace {

// Draws the table as a fixed sequence of coloured console writes: headings, top border, one row of
// values, bottom border, then the version and method line. Small formatters turn header fields
// into text of the exact width of their cells, and the borders are built from that same table of
// widths, so a change to a format, a width or a heading has to be carried through the others. The
// Russian or English choice affects the wording and the date order. Header values are displayed
// without being validated.
constexpr uint8_t kFrameColor = kCyan;
constexpr uint8_t kValueColor = kYellow;

// Widths of the seven cells: name, size, date, time, attributes, CRC, ratio.
constexpr int kCellWidths[] = {12, 10, 10, 8, 11, 8, 8};

// Sets the colour on each write, so no piece depends on what was written before it; the last
// colour stays in force until ListContents resets it.
void Put(const Text& text, uint8_t color) {
  Host().SetTextColor(color, kBlack);
  Host().ConsoleWrite(text);
}

void PutLine(const Text& text, uint8_t color) {
  Put(text, color);
  Put("\r\n", color);
}

// "  ╔═══╤ ... ╗" and its bottom counterpart, in code page 866.
Text FrameLine(const char* left, const char* junction, const char* right) {
  // Converted first because a box character takes three bytes in UTF-8 but one in code page 866,
  // one per column. The cells add up to 67, so with six junctions, two corners and the indent a
  // line is 77 columns.
  Text line = "  " + Utf8ToCp866(left);
  const Text horizontal = Utf8ToCp866("═");
  bool first = true;
  for (int width : kCellWidths) {
    if (!first) line += Utf8ToCp866(junction);
    first = false;
    for (int i = 0; i < width; ++i) line += horizontal;
  }
  return line + Utf8ToCp866(right);
}

// Every blank becomes a zero, padding or not, so a format passed here must not contain blanks of
// its own: "%2u" with 5 gives " 5", then "05".
Text ZeroFilled(const char* format, unsigned a, unsigned b, unsigned c) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  Text text = buffer;
  for (char& ch : text) {
    if (ch == ' ') ch = '0';
  }
  return text;
}

// The upper 16 bits hold years since 1980, month and day in 7, 4 and 5 bits. 0x5A67 splits into
// 45, 3 and 7: "03-07-2025" in English, "07.03.2025" in Russian.
Text DateText(uint32_t packedTime) {
  const unsigned date = packedTime >> 16;
  const unsigned year = 1980 + (date >> 9);
  const unsigned month = (date >> 5) & 0x0Fu;
  const unsigned day = date & 0x1Fu;
  if (RussianTexts) return ZeroFilled("%2u.%2u.%4u", day, month, year);
  return ZeroFilled("%2u-%2u-%4u", month, day, year);
}

// Hours, minutes and half seconds take 5, 6 and 5 bits: 0x68B5 gives 13, 5 and 21, shown as
// "13:05:42".
Text TimeText(uint32_t packedTime) {
  const unsigned time = packedTime & 0xFFFFu;
  // The directory entry keeps seconds in two-second steps.
  return ZeroFilled("%2u:%2u:%2u", time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2);
}

Text AttributeMarks(uint8_t attr) {
  Text marks;
  // This order must match the "A H R S" heading.
  for (uint8_t bit : {kAttrArchive, kAttrHidden, kAttrReadOnly, kAttrSystem}) {
    if (!marks.empty()) marks += ' ';
    marks += (attr & bit) != 0 ? '*' : '-';
  }
  return marks;
}

Text RatioText(int32_t packedSize, int32_t size) {
  // Avoids dividing by zero, and keeps the eight characters of the cell.
  if (size <= 0) return " 100.0% ";
  char buffer[32];
  // 512 packed bytes of 2048 give "  25.0% ". The header's own bytes are not counted in
  // packedSize.
  std::snprintf(buffer, sizeof buffer, " %5.1f%% ",
                static_cast<double>(packedSize) / static_cast<double>(size) * 100.0);
  return buffer;
}

// The Name field as it is shown: its 12 characters with their blanks. A field from a damaged
// or hostile archive may hold control characters, which would move the cursor or reach a
// terminal as commands; they are shown as '_'.
Text ShownName(const Text& field) {
  Text name = field.substr(0, 12);
  for (char& c : name) {
    // Where char is signed, bytes from 0x80 up would compare as negative and be replaced too,
    // losing Cyrillic letters.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '_';
  }
  return name;
}

Text VersionNumber(uint16_t version) {
  char buffer[32];
  // 12000 gives "2.0"; a value below 10000 wraps around in 16 bits, so 9000 gives "64.5".
  std::snprintf(buffer, sizeof buffer, "%2.1f", static_cast<uint16_t>(version - 10000) / 1000.0);
  return buffer;
}

}  // namespace

Text MethodName(uint16_t method) {
  switch (method) {
    case 1:
      return "STORE";
    case 2:
      return "HUFF";
    case 3:
      return "LZBAH/MM";
    case 4:
      return "MM1";
    case 5:
      return "MM2";
    case 6:
      return "MM3";
    case 7:
      return "MM4";
    case 8:
      return "ARI";
    // Reached in practice, since the listing runs before the version and method are checked for
    // extraction.
    default:
      return InChosenLanguage("UNKNOWN", "НЕИЗВЕСТЕН");
  }
}

void ListContents(const FileInfo& stored, int32_t packedSize, uint32_t internalCrc,
                  uint16_t version, uint16_t method) {
  PutLine(InChosenLanguage("  Archive contents information:", "  Информация о содержимом архива:"),
          kFrameColor);
  PutLine(InChosenLanguage(
              "                                               Attributes:        Compression",
              "                                                Атрибуты:           Качество"),
          kFrameColor);
  PutLine(InChosenLanguage(
              "    File name      Size       Date      Time     A H R S     CRC     ratio   ",
              "    Имя файла     Размер      Дата     Время     A H R S     CRC     сжатия"),
          kFrameColor);
  PutLine(FrameLine("╔", "╤", "╗"), kFrameColor);

  const Text bar = Utf8ToCp866("│");
  char size[32];
  std::snprintf(size, sizeof size, "%10ld", static_cast<long>(stored.Size));
  Put("  " + Utf8ToCp866("║"), kFrameColor);
  Put(ShownName(stored.Name), kValueColor);
  Put(bar, kFrameColor);
  Put(size, kValueColor);
  Put(bar, kFrameColor);
  Put(DateText(stored.Time), kValueColor);
  Put(bar, kFrameColor);
  Put(TimeText(stored.Time), kValueColor);
  // Two blanks here and two after the seven characters of marks fill the cell of 11.
  Put(bar + "  ", kFrameColor);
  Put(AttributeMarks(stored.Attr) + "  ", kValueColor);
  Put(bar, kFrameColor);
  Put(CrcText(~internalCrc), kValueColor);  // the value c shows for the file
  Put(bar, kFrameColor);
  Put(RatioText(packedSize, stored.Size), kValueColor);
  PutLine(Utf8ToCp866("║"), kFrameColor);

  PutLine(FrameLine("╚", "╧", "╝"), kFrameColor);
  PutLine(InChosenLanguage("  Archive was created by KAVSOL (version ",
                           "  Архив создан программой KAVSOL (версия ") +
              VersionNumber(version) + InChosenLanguage("), format: ", "), формат: ") +
              MethodName(method) + ".",
          kFrameColor);
  PutLine("", kFrameColor);
  // Without this, later console text would keep the frame colour.
  Host().SetTextColor(kLightGrey, kBlack);
  Host().FlushConsole();
}

}  // namespace kavsol
