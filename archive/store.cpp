// The store method: the file's bytes unchanged after the header, copied block by block from
// the input's buffer with the output in pass-through mode, so no byte moves in memory.
#include "archive/store.h"

#include "archive/archive_header.h"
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
  (void)internalCrc;  // equals externalCrc for a stored file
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
  if (Input.Crc == externalCrc) {
    CloseInput(true, "Ok      ");
  } else {
    Input.RemoveOnClose = false;  // the archive stays, even for u
    CloseInput(true, "Bad     ");
    WriteText(Message(kMsgBadExternalCrc));
    NewLine();
  }
  CloseOutput(true);
}

}  // namespace kavsol
