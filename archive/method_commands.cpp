// The compress and restore commands of the coded methods.
#include "archive/method_commands.h"

#include <array>
#include <cstdio>

#include "archive/archive_header.h"
#include "archive/archive_operation.h"
#include "entropy/arith_method.h"
#include "entropy/coding_run.h"
#include "archive/compression_ratio.h"
#include "entropy/huffman_method.h"
#include "entropy/redundancy.h"
#include "fileio/input_changes.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "lzbah/lzbah_decoder.h"
#include "lzbah/lzbah_encoder.h"
#include "shell/console.h"
#include "shell/method_letters.h"
#include "shell/messages.h"

namespace kavsol {

namespace {

constexpr int64_t kEncoderMemory = 290000;

// What the program does with the coders' events: a code too long for the encoder ends the
// program at once with its message.
class ProgramEvents final : public CoderEvents {
 public:
  void CodeTooLong() override {
    NewLine();
    WriteText(Message(kMsgHuffmanOverflow));
    NewLine();
    Host().Exit(0);
  }
};

}  // namespace

void HuffCompress(const FileInfo& source, const FileInfo& archive, bool removeSource) {
  ProgramEvents events;
  CodingRun run(Input, Output, events);
  std::array<int32_t, 297> frequency{};
  ProgressStyle = kSpinner;
  OpenInput(source, removeSource, true, true, true, Message(kMsgAnalyzingLabel));
  Input.RemoveOnClose = false;  // nothing may be cut off the source before the second pass
  HuffAnalyse(run, frequency);
  Input.RemoveOnClose = removeSource;
  BeginSecondPass();  // checksum off; the second pass is compared with the first

  ProgressStyle = kBarPercent;
  ShowProgressLabel(Message(kMsgCompressionLabel), true);
  SeekInput(0, 0);
  CreateOutput(archive, true, false, false);
  WriteHeader(0, Input.Crc, kMethodHuff, 0, 0, source);
  Flush();
  Output.CrcOn = true;

  HuffEncodeData(run, frequency);

  CompleteHeader(Output.Crc, Input.Crc, kMethodHuff, source, true);
  CloseInput(true, CompressionRatioText(OutputFileSize(), source.Size));
  CloseOutput(true);
}

void HuffExtract(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                 uint32_t internalCrc, bool removeArchive) {
  ProgramEvents events;
  CodingRun run(Input, Output, events);
  OpenArchiveData(archive, removeArchive, Message(kMsgDecompressionLabel));
  CreateOutput(destination, true, false, true);
  HuffDecodeData(run);
  FinishDecoding(externalCrc, internalCrc);
}

void ArithCompress(const FileInfo& source, const FileInfo& archive, bool removeSource) {
  ProgressStyle = kBarPercent;
  OpenInput(source, removeSource, true, true, true, Message(kMsgCompressionLabel));
  CreateOutput(archive, true, false, false);
  WriteHeader(0, 0, kMethodArith, 0, 0, source);
  Flush();
  Output.CrcOn = true;

  ArithEncodeData(Input, Output);

  CompleteHeader(Output.Crc, Input.Crc, kMethodArith, source, true);
  CloseInput(true, CompressionRatioText(OutputFileSize(), source.Size));
  CloseOutput(true);
}

void ArithExtract(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                  uint32_t internalCrc, bool removeArchive) {
  OpenArchiveData(archive, removeArchive, Message(kMsgDecompressionLabel));
  CreateOutput(destination, true, false, true);
  ArithDecodeData(Input, Output);
  FinishDecoding(externalCrc, internalCrc);
}

void CompressLzbah(const FileInfo& source, const FileInfo& archive, bool removeSource,
                   uint16_t methodCode, bool analyse) {
  if (Host().FreeMemory() < kEncoderMemory) {
    WriteText(Message(kMsgNoMemory) + "465 Kb.");
    NewLine();
    return;
  }
  MemoryReserve = static_cast<int32_t>(kEncoderMemory);
  ProgramEvents events;
  CodingRun run(Input, Output, events);

  ProgressStyle = kSpinner;
  OpenInput(source, removeSource, true, true, true, Message(kMsgAnalyzingLabel));
  Input.RemoveOnClose = false;  // nothing may be cut off the source before the second pass
  MeasureRedundancy(run);  // the encoder sets its codes up itself
  const double fileRedundancy = run.Redundancy;
  const uint32_t sourceCrc = Input.Crc;

  BeginSecondPass();  // checksum off; the second pass is compared with the first
  Input.RemoveOnClose = removeSource;
  ProgressStyle = kBarPercent;
  ShowProgressLabel(Message(kMsgCompressionLabel), true);
  SeekInput(0, 0);

  CreateOutput(archive, true, false, false);
  WriteHeader(0, sourceCrc, methodCode, 0, 0, source);
  Flush();
  Output.CrcOn = true;

  LzbahEncodeData(run, methodCode, analyse, Strength, fileRedundancy);

  CompleteHeader(Output.Crc, sourceCrc, methodCode, source, true);
  CloseInput(true, CompressionRatioText(OutputFileSize(), source.Size));
  CloseOutput(true);
}

void DecompressLzbah(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                     uint32_t internalCrc, bool removeArchive, uint16_t mode) {
  ProgramEvents events;
  CodingRun run(Input, Output, events);
  OpenArchiveData(archive, removeArchive, Message(kMsgDecompressionLabel));
  CreateOutput(destination, true, false, true);
  // The header field is 32 bits: a size of 2 GB or more reads as negative here.
  LzbahDecodeData(run, mode, static_cast<uint32_t>(destination.Size));
  FinishDecoding(externalCrc, internalCrc);
}

void ShowRedundancy(const FileInfo& file) {
  ProgramEvents events;
  CodingRun run(Input, Output, events);
  ProgressStyle = kPercent;
  OpenInput(file, false, true, false, false, Message(kMsgRedundancyLabel));
  if (file.Size > 0) FileRedundancy(run);
  // A sum that should give exactly 0 may end a hair below it; it is shown as 0.0000.
  const double shown =
      run.Redundancy < 0.0 && run.Redundancy > -0.00005 ? 0.0 : run.Redundancy;
  char text[32];
  std::snprintf(text, sizeof text, "%5.4f", shown);
  CloseInput(true, Text("R = ") + text);
}

}  // namespace kavsol
