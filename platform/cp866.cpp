// Code page 866 <-> UTF-8 conversion tables and upper/lower-casing of code page 866 names.
#include "platform/cp866.h"

namespace kavsol {

namespace {

// Unicode characters of the code page's upper half, bytes 0x80..0xFF.
constexpr char32_t kUpperHalf[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80 А..З
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88 И..П
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90 Р..Ч
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98 Ш..Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0 а..з
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8 и..п
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0 shades, frames
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8 blocks
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0 р..ч
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8 ш..я
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0 Ё ё Є є Ї ї Ў ў
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

char32_t Cp866CodePoint(unsigned char byte) {
  return byte < 0x80 ? char32_t{byte} : kUpperHalf[byte - 0x80];
}

unsigned char Cp866FromCodePoint(char32_t code) {
  if (code < 0x80) return static_cast<unsigned char>(code);
  for (unsigned i = 0; i < 128; ++i) {
    if (kUpperHalf[i] == code) return static_cast<unsigned char>(0x80 + i);
  }
  return '_';
}

namespace {

// Where the run of ASCII bytes starting at `from` ends.
size_t AsciiEnd(std::string_view text, size_t from) {
  while (from < text.size() && static_cast<unsigned char>(text[from]) < 0x80) ++from;
  return from;
}

}  // namespace

std::string Cp866ToUtf8(std::string_view text) {
  // Names and screen lines are mostly ASCII, the same in both: copied a run at a time.
  size_t at = AsciiEnd(text, 0);
  if (at == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  out.append(text.substr(0, at));
  while (at < text.size()) {
    AppendUtf8(out, kUpperHalf[static_cast<unsigned char>(text[at]) - 0x80]);
    const size_t end = AsciiEnd(text, at + 1);
    out.append(text.substr(at + 1, end - at - 1));
    at = end;
  }
  return out;
}

int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return lead >= 0xC2 ? 2 : 0;  // C0, C1 only start overlongs
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return lead <= 0xF4 ? 4 : 0;
  return 0;
}

Text Utf8ToCp866(std::string_view utf8) {
  Text out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = Utf8SequenceLength(lead);
    if (length == 1) {
      const size_t end = AsciiEnd(utf8, i + 1);
      out.append(utf8.substr(i, end - i));
      i = end;
      continue;
    }
    bool complete = length != 0 && i + static_cast<size_t>(length) <= utf8.size();
    char32_t code = lead & (0x7Fu >> length);
    for (int k = 1; complete && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        complete = false;
      } else {
        code = (code << 6) | (next & 0x3Fu);
      }
    }
    if (!complete) {  // a broken sequence: its lead byte becomes '_', the rest is read anew
      out.push_back('_');
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(Cp866FromCodePoint(code)));
    i += static_cast<size_t>(length);
  }
  return out;
}

namespace {

// Every byte's upper and lower case, made once at compile time: a name is cased a byte a
// lookup at a time, many times a run.
struct CaseTables {
  unsigned char upper[256];
  unsigned char lower[256];
};

constexpr CaseTables MakeCaseTables() {
  CaseTables tables{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned up = b;
    unsigned down = b;
    if (b >= 'a' && b <= 'z') up = b - 0x20;
    if (b >= 0xA0 && b <= 0xAF) up = b - 0x20;  // а..п
    if (b >= 0xE0 && b <= 0xEF) up = b - 0x50;  // р..я
    if (b >= 'A' && b <= 'Z') down = b + 0x20;
    if (b >= 0x80 && b <= 0x8F) down = b + 0x20;  // А..П
    if (b >= 0x90 && b <= 0x9F) down = b + 0x50;  // Р..Я
    tables.upper[b] = static_cast<unsigned char>(up);
    tables.lower[b] = static_cast<unsigned char>(down);
  }
  return tables;
}

constexpr CaseTables kCase = MakeCaseTables();

}  // namespace

Text Cp866Upper(std::string_view text) {
  Text out(text);
  for (char& c : out) c = static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]);
  return out;
}

Text Cp866Lower(std::string_view text) {
  Text out(text);
  for (char& c : out) c = static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace kavsol
