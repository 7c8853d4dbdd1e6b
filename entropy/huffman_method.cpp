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
// with one look-up in a 12-bit table (DecodeTable); near a block's end the stream's own
// reader, which refills, takes every symbol. Both give the same symbols for the same bits.
#include "entropy/huffman_method.h"

#include <array>

#include "archive/archive_header.h"
#include "archive/archive_operation.h"
#include "entropy/compression_ratio.h"
#include "entropy/decode_table.h"
#include "entropy/huffman_code.h"
#include "entropy/redundancy.h"
#include "entropy/table_description.h"
#include "fileio/bit_reader.h"
#include "fileio/bit_writer.h"
#include "fileio/input_changes.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "fileio/word_bit_reader.h"
#include "shell/console.h"
#include "shell/messages.h"

namespace kavsol {

namespace {

constexpr uint16_t kSymbols = 297;
constexpr uint16_t kEndSymbol = 256;

// Codes every byte from the input's position to its end: the bytes of a block straight from
// the buffer, the last one through ReadByte, which refills.
void EncodeInput(const HuffmanCode& code) {
  InputStream& in = Input;
  while (!AtEnd()) {
    const uint8_t* buffer = in.Buffer;
    const uint16_t count = in.Count;
    for (uint16_t p = in.Pos; p < count; ++p) EncodeSymbol(code, buffer[p]);
    in.Pos = count;
    EncodeSymbol(code, ReadByte());
  }
}

// Table width of the decoder's fast loop: most codes of a byte alphabet are shorter.
constexpr unsigned kTableBits = 12;
// Room of the fast loop for one symbol: the longest walk, and the eight bytes of a refill.
constexpr unsigned kFastSymbolBytes = kLongestCode / 8 + 1 + 8;

// Decodes bytes into the output while the input's block holds the longest code, keeping
// the bit position and the output's count in locals; returns the first symbol that is not
// a byte, or a byte (already written) when it stopped for room.
uint16_t DecodeBytesFast(const DecodeTable& table) {
  OutputStream& out = Output;
  WordBitReader reader;
  reader.Load();
  uint8_t* const bytes = out.Buffer + 1;
  uint32_t count = out.Count;
  const uint32_t size = out.BufferSize;
  uint16_t s = 0;
  do {
    reader.Refill();
    s = DecodeWithTable(MainCode, table, reader);
    if (s >= kEndSymbol) break;
    bytes[count++] = static_cast<uint8_t>(s);
    if (count == size) {
      out.Count = static_cast<uint16_t>(count);
      Flush();
      count = 0;
    }
  } while (reader.Roomy(kFastSymbolBytes));
  out.Count = static_cast<uint16_t>(count);
  reader.Store();
  return s;
}

}  // namespace

void HuffCompress(const FileInfo& source, const FileInfo& archive, bool removeSource) {
  std::array<int32_t, kSymbols> frequency{};
  ProgressStyle = kSpinner;
  OpenInput(source, removeSource, true, true, true, Message(kMsgAnalyzingLabel));
  Input.RemoveOnClose = false;  // nothing may be cut off the source before the second pass
  FileRedundancy();
  Input.RemoveOnClose = removeSource;
  BeginSecondPass();  // checksum off; the second pass is compared with the first
  for (uint16_t i = 0; i <= kEndSymbol; ++i) frequency[i] = MainCode.Nodes[i].Weight;
  LengthsFromFrequencies(MainCode, frequency.data());

  ProgressStyle = kBarPercent;
  ShowProgressLabel(Message(kMsgCompressionLabel), true);
  SeekInput(0, 0);
  CreateOutput(archive, true, false, false);
  WriteHeader(0, Input.Crc, kMethodHuff, 0, 0, source);
  Flush();
  Output.CrcOn = true;

  WriteTableDescription(MainCode, frequency.data());
  PrepareEncoder(MainCode);
  EncodeInput(MainCode);
  EncodeSymbol(MainCode, kEndSymbol);
  FlushBits();
  Flush();

  CompleteHeader(Output.Crc, Input.Crc, kMethodHuff, source, true);
  CloseInput(true, CompressionRatioText(OutputFileSize(), source.Size));
  CloseOutput(true);
}

void HuffExtract(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                 uint32_t internalCrc, bool removeArchive) {
  OpenArchiveData(archive, removeArchive, Message(kMsgDecompressionLabel));
  CreateOutput(destination, true, false, true);
  ResetCode(MainCode, kSymbols);
  // A description that ends the data leaves no room for the end symbol: damaged as well.
  if (ReadTableDescription(MainCode) && !AtEnd()) {
    TreeFromLengths(MainCode);
    BuildFastTable(MainCode);
    DecodeTable table;
    BuildDecodeTable(MainCode, kTableBits, table);
    for (;;) {
      uint16_t s = 0;
      if (WordBitReader::RoomyAtInput(kFastSymbolBytes)) {
        s = DecodeBytesFast(table);
        if (s < kEndSymbol) continue;  // stopped for room only
      } else {
        s = DecodeSymbol(MainCode);
        // Data exhausted before the end symbol: stop here.
        if (s < kEndSymbol && !AtEnd()) {
          WriteByte(static_cast<uint8_t>(s));
          continue;
        }
      }
      // The end symbol, or one no encoder writes: stop here.
      break;
    }
  }
  FinishDecoding(externalCrc, internalCrc);
}

}  // namespace kavsol
