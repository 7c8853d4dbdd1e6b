// Code page 866 <-> UTF-8: the conversions made where the program meets its host.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kavsol {

// The Unicode character a code page 866 byte stands for (the lower half is ASCII).
char32_t Cp866CodePoint(unsigned char byte);
// The code page 866 byte for a Unicode character; '_' when the code page cannot hold it.
unsigned char Cp866FromCodePoint(char32_t code);

// Code page 866 bytes as UTF-8.
std::string Cp866ToUtf8(std::string_view text);
// UTF-8 as code page 866 bytes. A character the code page cannot hold, and every byte of a
// broken sequence, becomes '_'.
Text Utf8ToCp866(std::string_view utf8);

// Bytes of the UTF-8 sequence that `lead` starts (1 to 4); 0 for a byte that starts none.
int Utf8SequenceLength(unsigned char lead);

// Upper-casing as the program does it to names (Latin and Russian letters; 'ё' stays), and
// its inverse, used for the names of files the program creates.
Text Cp866Upper(std::string_view text);
Text Cp866Lower(std::string_view text);

}  // namespace kavsol
