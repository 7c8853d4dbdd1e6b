// Opening and validating archives, the t command, dispatch to the decoders, and the end every
// decoder shares.
#include "archive/archive_operation.h"

#include "api/archive_codec.h"
#include "archive/archive_header.h"
#include "archive/listing.h"
#include "archive/method_commands.h"
#include "archive/store.h"
#include "fileio/file_errors.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "fileio/paths.h"
#include "shell/clock_time.h"
#include "shell/console.h"
#include "shell/early_exits.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "shell/run_guards.h"

namespace kavsol {

namespace {

// Far beyond the first buffer of any archive: moving there and back to the first data byte
// makes the second move read from the file, with the checksum on.
constexpr int32_t kBeyondFirstBuffer = 200000;

void WriteLine(const Text& text) {
  WriteText(text);
  NewLine();
}

// The one message for a header that is not valid, chosen by what is wrong with it.
void ReportInvalidHeader(const FileInfo& archive, const ArchiveHeader& header) {
  if (archive.Size < kHeaderSize) {
    WriteLine(Message(kMsgSizeError) + Quoted(archive.Name) + ".");
  } else if (header.Identifier[0] != 'K' || header.Identifier[1] != 'A' ||
             header.Identifier[2] != 'V') {
    WriteLine(Message(kMsgFileError) + PrintableName(archive.Name) + " " + Message(kMsgWrongId));
  } else if (static_cast<int64_t>(kHeaderSize) + header.PackedSize == archive.Size) {
    WriteLine(Message(kMsgHeaderDamaged) + Quoted(archive.Name) + ".");
  } else {
    WriteLine(Message(kMsgSizeError) + Quoted(archive.Name) + ".");
  }
}

// True when a file of the destination's name is there already (any attributes); a
// directory of that name ends the run before anything is written.
bool DestinationExists(const Text& destination) {
  if (ChangeDir(PathPart(destination, kDirectory)) != 0) return false;
  DirEntry entry;
  if (!Host().FindEntry(PathPart(destination, kNameAndExtension), kAttrAny, entry)) return false;
  RefuseDirectory(destination, entry);
  return true;
}

}  // namespace

void ArchiveOperation(const FileInfo& archive, const Text& destDir, int mode) {
  ArchiveHeader header;
  if (!ReadHeader(archive, header)) {
    ReportInvalidHeader(archive, header);
    return;
  }
  if (mode == kModeTest) {
    TestArchive(archive, header.ExternalCrc);
    return;
  }
  if (mode == kModeContents) {
    ListContents(header.Stored, header.PackedSize, header.InternalCrc, header.Version,
                 header.Method);
    return;
  }
  if (!CompatibleVersion(header.Version)) {
    WriteLine(Message(kMsgUnsupported));
    return;
  }
  Text storedName;
  if (!SafeStoredName(header.Stored.Name, storedName)) {
    WriteLine(Message(kMsgHeaderDamaged) + Quoted(archive.Name) + ".");
    return;
  }

  FileInfo destination = header.Stored;
  destination.Name = destDir + storedName;
  // Restoring an archive over itself would lose it for a result that is not there yet.
  if (mode == kModeExtract && Host().SameFile(archive.Name, destination.Name)) {
    ExitRefused(Message(kMsgFileError) + Quoted(archive.Name) +
                InChosenLanguage(" can't be both the archive and the restored file !",
                                 " не может быть одновременно архивом и восстановленным файлом !"));
  }
  if (DestinationExists(destination.Name) &&
      AskBelowCursor(Message(kMsgFileMessage) + Quoted(destination.Name) + " " +
                     Message(kMsgAlreadyExist)) == Answer::kQuit) {
    FinishRun();
  }
  ReadClock(CommandClock);  // the time of the question is not the command's

  // An archive that restores over itself is the restored file afterwards: it must stay.
  const bool removeArchive =
      mode == kModeExtractRemove && !Host().SameFile(archive.Name, destination.Name);
  const uint32_t externalCrc = header.ExternalCrc;
  const uint32_t internalCrc = header.InternalCrc;
  const uint16_t method = header.Method;
  // Whatever the method stores of its own end, the restored file is as long as the header
  // says: nothing beyond that reaches the disk.
  ExpectOutputSize(destination.Size);
  if (method == kMethodStore) {
    StoreExtract(archive, destination, externalCrc, internalCrc, removeArchive);
  } else if (method == kMethodHuff) {
    HuffExtract(archive, destination, externalCrc, internalCrc, removeArchive);
  } else if (method >= kMethodLzbah && method <= kLastLzbahMethod) {
    DecompressLzbah(archive, destination, externalCrc, internalCrc, removeArchive, method);
  } else if (method == kMethodArith) {
    ArithExtract(archive, destination, externalCrc, internalCrc, removeArchive);
  } else {
    WriteLine(Message(kMsgUnsupported));
  }
  ExpectOutputSize(-1);
}

void TestArchive(const FileInfo& archive, uint32_t externalCrc) {
  ProgressStyle = kBar;
  OpenInput(archive, /*removeOnClose=*/false, /*showProgress=*/true, /*progressive=*/false,
            /*crcOn=*/false, Message(kMsgTestingLabel));
  SeekInput(kBeyondFirstBuffer, 0);
  Input.CrcOn = true;
  SeekInput(kHeaderSize, 0);
  while (!AtEnd()) Refill();
  if (Input.Crc == externalCrc) {
    CloseInput(true, "Ok      ");
  } else {
    CloseInput(true, "Bad     ");
    WriteLine(Message(kMsgBadExternalCrc));
  }
}

void OpenArchiveData(const FileInfo& archive, bool removeArchive, const Text& label) {
  OpenInput(archive, removeArchive, /*showProgress=*/true, /*progressive=*/true, /*crcOn=*/false,
            label);
  SeekInput(kBeyondFirstBuffer, 0);
  Input.CrcOn = true;
  SeekInput(kHeaderSize, 0);
}

void FinishDecoding(uint32_t externalCrc, uint32_t internalCrc) {
  Flush();
  // A decoder that stopped early on damaged data has not read everything: the rest still
  // passes through the register, so that the comparison covers all the packed data.
  while (!AtEnd()) Refill();
  const bool packedIntact = Input.Crc == externalCrc;
  // The restored size is the header's, whatever the method stores of its own end.
  if (packedIntact && Output.Crc == internalCrc && Output.Written == Output.Info.Size) {
    CloseInput(true, "Ok      ");
  } else {
    Input.RemoveOnClose = false;  // the archive stays, even for u
    Output.Damaged = true;        // and the restored bytes replace nothing
    CloseInput(true, "Bad     ");
    WriteLine(packedIntact ? Message(kMsgInternalError) : Message(kMsgBadExternalCrc));
  }
  CloseOutput(true);
}

}  // namespace kavsol
