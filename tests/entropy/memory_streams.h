// In-memory set-up of the program's two streams for unit tests of the bit and symbol coders:
// the buffers are large enough that no test reaches a flush or a refill.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "platform/fake_platform.h"

namespace kavsol::test {

inline constexpr uint16_t kMemoryBufferSize = 65000;

// An empty output whose bytes stay in the buffer.
inline void StartMemoryOutput() {
  OutputStream& out = Output;
  out.Storage = std::make_unique<uint8_t[]>(kMemoryBufferSize + 2u);
  out.Buffer = out.Storage.get();
  out.BufferSize = kMemoryBufferSize;
  out.Count = 0;
  out.PartialByte = 0;
  out.BitsUsed = 0;
  out.CrcOn = false;
}

// The completed bytes written so far.
inline std::vector<uint8_t> MemoryOutputBytes() {
  return std::vector<uint8_t>(Output.Buffer + 1, Output.Buffer + 1 + Output.Count);
}

// Every bit written so far, the byte under construction included, as '0' and '1'.
inline std::string MemoryOutputBits() {
  std::string bits;
  for (uint16_t i = 1; i <= Output.Count; ++i) {
    for (int b = 7; b >= 0; --b) bits += ((Output.Buffer[i] >> b) & 1) != 0 ? '1' : '0';
  }
  for (int b = 0; b < Output.BitsUsed; ++b) {
    bits += ((Output.PartialByte >> (7 - b)) & 1) != 0 ? '1' : '0';
  }
  return bits;
}

// An input holding `bytes` followed by `zeroPadding` zero bytes, positioned at the first bit.
inline void StartMemoryInput(const std::vector<uint8_t>& bytes, uint16_t zeroPadding = 16) {
  InputStream& in = Input;
  const size_t count = bytes.size() + zeroPadding;
  in.Storage = std::make_unique<uint8_t[]>(count + 2u);
  in.Buffer = in.Storage.get();
  for (size_t i = 0; i < count + 2u; ++i) in.Buffer[i] = 0;
  for (size_t i = 0; i < bytes.size(); ++i) in.Buffer[i + 1] = bytes[i];
  in.BufferSize = static_cast<uint16_t>(count);
  in.Count = static_cast<uint16_t>(count);
  in.Pos = 1;
  in.CurrentByte = in.Buffer[1];
  in.BitPos = 0;
  in.Total = static_cast<int32_t>(count);
  in.Overread = 0;
  in.CrcOn = false;
}

// An input holding the bits of `bits` ('0' and '1'; other characters are ignored).
inline void StartMemoryInputBits(const std::string& bits) {
  std::vector<uint8_t> bytes;
  int used = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (used % 8 == 0) bytes.push_back(0);
    if (c == '1') bytes.back() = static_cast<uint8_t>(bytes.back() | (0x80 >> (used % 8)));
    ++used;
  }
  StartMemoryInput(bytes);
}

// Opens a file of `bytes` on the fake host (which must be the host) as the input, read in
// blocks of 7 bytes: the fake leaves just enough memory above the streams' reserve.
inline void OpenSevenByteBlocks(FakePlatform& fake, const std::string& bytes) {
  fake.freeMemory = MemoryReserve + 64 + 12;
  fake.AddFile("C:\\BLOCKS.BIN", bytes);
  FileInfo info;
  info.Name = "C:\\BLOCKS.BIN";
  info.Size = static_cast<int32_t>(bytes.size());
  OpenInput(info, false, false, false, false, "");
}

// Bytes as two-digit upper-case hexadecimal numbers separated by blanks.
inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace kavsol::test
