// The main alphabet of the LZBAH stream and the escape kinds, shared by encoder and decoder.
#pragma once

#include <cstdint>

namespace kavsol {

inline constexpr uint16_t kMainSymbols = 297;
inline constexpr uint16_t kLengthSymbols = 18;
inline constexpr uint16_t kRunByteSymbols = 256;

inline constexpr uint16_t kSymMatchSlot = 256;       // 256..285: distance slot 0..29
inline constexpr uint16_t kSymRecentStart = 286;     // 286..289: k-th most recent start
inline constexpr uint16_t kSymRecentDistance = 290;  // 290..293: k-th most recent distance
inline constexpr uint16_t kSymRepeatMatch = 294;
inline constexpr uint16_t kSymRun = 295;
inline constexpr uint16_t kSymEscape = 296;

inline constexpr uint16_t kEscapeEndOfStream = 0;
inline constexpr uint16_t kEscapeEndOfBlock = 1;
inline constexpr uint16_t kEscapeModeSwitch = 2;

// Widths of the token fields in the TokenBuffer.
inline constexpr unsigned kSymbolBits = 9;
inline constexpr unsigned kValueBits = 11;

inline constexpr uint8_t kInitialNearSlotLimit = 15;
// A repeat of the previous match is only taken while its start is nearer than this.
inline constexpr uint16_t kRepeatDistanceLimit = 60000;

}  // namespace kavsol
