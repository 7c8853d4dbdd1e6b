// The message catalogue shared by all parts, and the language it is filled in.
#pragma once

#include <array>
#include <string_view>

#include "platform/platform.h"

namespace kavsol {

extern bool RussianTexts;

// The text of the chosen language: `english` as it is, or `russian` (written in UTF-8) in
// code page 866.
Text InChosenLanguage(std::string_view english, std::string_view russian);

enum MessageSlot : int {
  kMsgRedundancyLabel = 0,    // "Calculating redundancy of "
  kMsgCrcLabel = 1,           // "Calculating CRC of "
  kMsgStoringLabel = 2,       // "Storing file "
  kMsgRestorationLabel = 3,   // "Restoration from "
  kMsgTestingLabel = 4,       // "Testing archive "
  kMsgCompressionLabel = 5,   // "Compression of "
  kMsgDecompressionLabel = 6, // "Decompression of "
  kMsgAlreadyExist = 7,       // "already exist. Continue"
  kMsgAnalyzingLabel = 8,     // "Analyzing file "
  kMsgBadExternalCrc = 9,     // "Message: Incorrect external CRC (archive is damaged)."
  kMsgHeaderDamaged = 10,     // "Message: Archive header is damaged in file "
  kMsgWrongFormat = 11,       // "Message: Wrong format ! Type KAVSOL h for more information."
  kMsgInternalError = 12,     // "Message: KAVSOL internal error ! Please inform the author."
  kMsgHuffmanOverflow = 13,   // "Error: Huffman coding overflow !"
  kMsgNotFound = 14,          // "not found !"
  kMsgNoMemory = 15,          // memory message, the amount appended by the caller
  kMsgWrongId = 16,           // "has wrong archive ID." ...
  kMsgFileMessage = 17,       // "Message: File "
  kMsgFileError = 18,         // "Error: File "
  kMsgPathError = 19,         // "Error: Path "
  kMsgSizeError = 20,         // "Message: Archive size error in "
  kMsgTime = 22,              // "Time: "
  kMsgUnsupported = 25,       // "Error: Archive format is not supported in current version."
};

inline constexpr int kMessageSlots = 26;
extern std::array<Text, kMessageSlots> MessageTable;

// Sets RussianTexts from LANGUAGE and LANG.
void SelectLanguage();
// True for a variable's value that selects Russian: "RUSSIAN" after upper-casing, exactly.
bool SelectsRussian(const Text& value);
// Fills slot 15 alone (before the start-up memory check).
void SetUpMemoryMessage();
// Fills every other slot in the chosen language.
void FillMessageTable();
inline const Text& Message(int slot) { return MessageTable[static_cast<size_t>(slot)]; }

}  // namespace kavsol
