// The HUFF method: one static zero-order Huffman code over the whole file, built from an
// analysis pass and described in front of the data.
//
// The data are one table description of the 297-symbol code, the code of every byte in file
// order, the code of the end symbol 256 and zero bits to a byte boundary. No length is
// stored: the end symbol ends the data. A damaged archive may lose its end symbol, so the
// decoder also stops when the input is exhausted before it, and at a symbol that no encoder
// codes (257..296); the checksum comparison then reports the damage.
//
// Optimizations: away from the end of each input block the decoder keeps the bit position
// and the output's count in locals, reads the data in 64-bit words and resolves each code
// with one look-up in a 12-bit table that gives up to three bytes where their codes fit its
// bits (GroupTable; the others go through DecodeTable); near a block's end the stream's own
// reader, which refills, takes every symbol. Both give the same symbols for the same bits.
#include "entropy/huffman_method.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "core/bit_reader.h"
#include "core/bit_writer.h"
#include "core/word_bit_reader.h"
#include "core/word_bit_writer.h"
#include "entropy/byte_group_table.h"
#include "entropy/decode_table.h"
#include "entropy/huffman_code.h"
#include "entropy/redundancy.h"
#include "entropy/table_description.h"

namespace kavsol {

namespace {

constexpr uint16_t kSymbols = 297;
constexpr uint16_t kEndSymbol = 256;

// Codes every byte from the input's position to its end: the bytes of a block straight from
// the buffer, the last one through ReadByte, which refills. While every byte's code fits a
// word writer's put, a block's bytes go out through one, with the writer's state in locals.
void EncodeInput(InputStream& in, OutputStream& out, const HuffmanCode& code) {
  std::array<FlatCode, 256> flat;
  bool wordWise = true;
  for (unsigned b = 0; b < 256; ++b) {
    const SymbolCode& entry = code.Codes[b];
    if (8u * entry.FullBytes + entry.TailBits > 48u) {
      wordWise = false;
      break;
    }
    flat[b] = Flatten(entry);
  }
  while (!AtEnd(in)) {
    const uint8_t* buffer = in.Buffer;
    const uint16_t count = in.Count;
    if (wordWise) {
      WordBitWriter writer;
      writer.Open(out);
      for (uint16_t p = in.Pos; p < count; ++p) writer.Put(flat[buffer[p]]);
      writer.Close();
    } else {
      for (uint16_t p = in.Pos; p < count; ++p) EncodeSymbol(out, code, buffer[p]);
    }
    in.Pos = count;
    EncodeSymbol(out, code, ReadByte(in));
  }
}

// Table width of the decoder's fast loop: most codes of a byte alphabet are shorter.
constexpr unsigned kTableBits = kGroupTableBits;
// Room of the fast loop for one symbol: the longest walk, and the eight bytes of a refill.
constexpr unsigned kFastSymbolBytes = kLongestCode / 8 + 1 + 8;

// Decodes bytes into the output while the input's block holds the longest code, keeping
// the bit position and the output's count in locals; returns the first symbol that is not
// a byte, or a byte (already written) when it stopped for room. Up to four entries of the
// group table, up to three bytes each, come from one refill; the output buffer is written
// out when it is exactly full, as byte-wise writing does.
uint16_t DecodeBytesFast(InputStream& in, OutputStream& out, const HuffmanCode& code,
                         const DecodeTable& table, const GroupTable& groups) {
  WordBitReader reader;
  reader.Load(in);
  uint8_t* const bytes = out.Buffer + 1;
  uint32_t count = out.Count;
  const uint32_t size = out.BufferSize;
  const uint32_t* const groupEntries = groups.data();
  uint16_t s = 0;
  const auto put = [&](uint8_t b) {
    bytes[count++] = b;
    if (count == size) {
      out.Count = static_cast<uint16_t>(count);
      Flush(out);
      count = 0;
    }
  };
  static_assert(4 * kTableBits <= 56, "four entries from one refill");
  do {
    reader.Refill();
    uint32_t entry = groupEntries[reader.Peek(kTableBits)];
    if ((entry & 0x30u) == 0) {
      s = DecodeWithTable(code, table, reader);
      if (s >= kEndSymbol) break;
      put(static_cast<uint8_t>(s));
      continue;
    }
    s = 0;  // a byte: the loop stops for room only
    if (count + 16 <= size) {
      // Four entries make at most twelve bytes, each written as four: none of them can pass
      // the buffer's end.
      for (int k = 0;;) {
        reader.Consume(entry & 0xFu);
        uint32_t three = entry >> 8;  // the first byte lowest
        if constexpr (std::endian::native == std::endian::big) three = __builtin_bswap32(three);
        std::memcpy(bytes + count, &three, 4);  // a fourth byte spare
        count += (entry >> 4) & 3u;
        if (++k == 4) break;
        entry = groupEntries[reader.Peek(kTableBits)];
        if ((entry & 0x30u) == 0) break;
      }
      if (count == size) {
        out.Count = static_cast<uint16_t>(count);
        Flush(out);
        count = 0;
      }
      continue;
    }
    for (int k = 0;;) {
      reader.Consume(entry & 0xFu);
      const uint32_t n = (entry >> 4) & 3u;
      for (uint32_t b = 0; b < n; ++b) put(static_cast<uint8_t>(entry >> (8 + 8 * b)));
      if (++k == 4) break;
      entry = groupEntries[reader.Peek(kTableBits)];
      if ((entry & 0x30u) == 0) break;
    }
  } while (reader.Roomy(kFastSymbolBytes));
  out.Count = static_cast<uint16_t>(count);
  reader.Store();
  return s;
}

}  // namespace

void HuffAnalyse(CodingRun& run, std::array<int32_t, 297>& frequency) {
  FileRedundancy(run);
  frequency.fill(0);
  for (uint16_t i = 0; i <= kEndSymbol; ++i) frequency[i] = run.MainCode.Nodes[i].Weight;
  LengthsFromFrequencies(run.MainCode, frequency.data());
}

void HuffEncodeData(CodingRun& run, const std::array<int32_t, 297>& frequency) {
  WriteTableDescription(run.out, run.MainCode, frequency.data());
  if (!PrepareEncoder(run.MainCode)) {
    run.ReportCodeTooLong();
    return;
  }
  EncodeInput(run.in, run.out, run.MainCode);
  EncodeSymbol(run.out, run.MainCode, kEndSymbol);
  FlushBits(run.out);
  Flush(run.out);
}

void HuffDecodeData(CodingRun& run) {
  InputStream& in = run.in;
  OutputStream& out = run.out;
  HuffmanCode& code = run.MainCode;
  ResetCode(code, kSymbols);
  // A description that ends the data leaves no room for the end symbol: damaged as well.
  if (ReadTableDescription(in, code) && !AtEnd(in)) {
    TreeFromLengths(code);
    BuildFastTable(code);
    // Both tables in the run's memory, which a restoration context keeps.
    DecodeTable& table = run.HuffTable;
    BuildDecodeTable(code, kTableBits, table);
    GroupTable* const groups = new (run.HuffGroups.Provide(sizeof(GroupTable))) GroupTable;
    BuildGroupTable(table, *groups);
    for (;;) {
      uint16_t s = 0;
      if (WordBitReader::RoomyAtInput(in, kFastSymbolBytes)) {
        s = DecodeBytesFast(in, out, code, table, *groups);
        if (s < kEndSymbol) continue;  // stopped for room only
      } else {
        s = DecodeSymbol(in, code);
        // Data exhausted before the end symbol: stop here.
        if (s < kEndSymbol && !AtEnd(in)) {
          WriteByte(out, static_cast<uint8_t>(s));
          continue;
        }
      }
      // The end symbol, or one no encoder writes: stop here.
      break;
    }
  }
}

}  // namespace kavsol
