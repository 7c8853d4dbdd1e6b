// The store method: the file's bytes unchanged after the header, copied block by block from
// the input's buffer with the output in pass-through mode, so no byte moves in memory.
#include "archive/store.h"

#include "archive/archive_header.h"
#include "fileio/file_errors.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "shell/console.h"
#include "shell/messages.h"

namespace kavsol {

namespace {

constexpr int32_t kBeyondFirstBuffer = 200000;

}  // namespace

void StoreCompress(const FileInfo& source, const FileInfo& archive, bool removeSource) {
  OpenInput(source, removeSource, /*showProgress=*/true, /*progressive=*/true, /*crcOn=*/true,
            Message(kMsgStoringLabel));
  // A stored archive is the header and the file: one that would pass the largest size the
  // program can open is refused before anything is written.
  if (static_cast<int64_t>(kHeaderSize) + source.Size > kLargestOutput) {
    ReportFileError(TooLargeText(archive.Name), true, false);
    CloseInput(false, "");
    FinishRun();
  }
  CreateOutput(archive, /*useTemp=*/true, /*passThrough=*/false, /*crcOn=*/false);
  WriteHeader(0, 0, kMethodStore, 0, source.Size, source);
  Flush();
  Output.PassThrough = true;
  while (!AtEnd()) {
    Flush();  // the input's current block
    Refill();
  }
  // The stored bytes are the file's bytes: both checksums are the input's register.
  const uint32_t crc = Input.Crc;
  CompleteHeader(crc, crc, kMethodStore, source, /*writePackedSize=*/false);
  CloseInput(true, "100%    ");
  CloseOutput(true);
}

void StoreExtract(const FileInfo& archive, const FileInfo& destination, uint32_t externalCrc,
                  uint32_t internalCrc, bool removeArchive) {
  OpenInput(archive, removeArchive, /*showProgress=*/true, /*progressive=*/true, /*crcOn=*/false,
            Message(kMsgRestorationLabel));
  SeekInput(kBeyondFirstBuffer, 0);
  Input.CrcOn = true;
  SeekInput(kHeaderSize, 0);
  CreateOutput(destination, /*useTemp=*/true, /*passThrough=*/true, /*crcOn=*/false);
  while (!AtEnd()) {
    Flush();
    Refill();
  }
  // Both checksums of a stored file are the file's, and its restored size is the header's:
  // anything else is damage the header shows.
  const bool packedIntact = Input.Crc == externalCrc;
  if (packedIntact && internalCrc == externalCrc && Output.Written == destination.Size) {
    CloseInput(true, "Ok      ");
  } else {
    Input.RemoveOnClose = false;  // the archive stays, even for u
    Output.Damaged = true;        // and the restored bytes replace nothing
    CloseInput(true, "Bad     ");
    WriteText(packedIntact ? Message(kMsgInternalError) : Message(kMsgBadExternalCrc));
    NewLine();
  }
  CloseOutput(true);
}

}  // namespace kavsol
