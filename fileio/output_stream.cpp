// The program's one buffered writer.
#include "fileio/output_stream.h"

#include "archive/crc.h"
#include "fileio/file_errors.h"
#include "fileio/input_stream.h"
#include "fileio/paths.h"
#include "fileio/source_shrinking.h"
#include "shell/console.h"
#include "shell/messages.h"

namespace kavsol {

OutputFile Output;
void (*ShrinkInputHook)() = &ShrinkInput;

namespace {

Text TwoDigits(int number) {
  return Text(1, static_cast<char>('0' + number / 10)) + static_cast<char>('0' + number % 10);
}

// The size the next output is to have, when it is known before it is written (-1: not).
int64_t g_nextExpected = -1;

bool InputEverOpened() { return LastOutputBufferSize() != 0; }

Text QuotedActual() { return Quoted(Output.ActualName); }

bool Ask(const Text& question) { return AskBelowCursor(question) == Answer::kYes; }

Text RetryText(FileErrorKind kind, const Text& quotedName) {
  return FileErrorText(kind) + quotedName + ". " + FileErrorText(FileErrorKind::kRetry);
}

// A line of its own (ending the progress line if one is open); not an error report.
void WriteNote(const Text& text) {
  int column = 1;
  int row = 1;
  Host().GetCursor(column, row);
  if (column != 1) NewLine();
  WriteText(text);
  NewLine();
  Host().FlushConsole();
}

// The input has been shortened and this output, now called `name`, holds the bytes cut
// off it: it stays, and the user learns where.
void NoteCutBytesKept(const Text& name) {
  WriteNote(Message(kMsgFileMessage) + Quoted(Input.Info.Name) +
            InChosenLanguage(" was shortened; the part cut off it is in ",
                             " укорочен; отрезанная часть находится в ") +
            Quoted(name) + ".");
}
void NoteCutBytesKept() { NoteCutBytesKept(Output.ActualName); }

}  // namespace

void AbandonOutputAndStop() {
  OutputFile& out = Output;
  if (!out.ClosedAfterError && out.File != kNoHandle) {
    const int closeError = Host().CloseFile(out.File);
    out.File = kNoHandle;
    out.ClosedAfterError = true;
    if (closeError != 0) {
      ReportFileError(FileErrorText(FileErrorKind::kClose) + QuotedActual() + ".", true, false);
    } else if (Input.Cut > 0) {
      NoteCutBytesKept();
    } else {
      const int deleteError = Host().DeleteFile(out.ActualName);
      ReportFileError(FileErrorText(FileErrorKind::kDelete) + QuotedActual() + ".",
                      deleteError != 0, false);
    }
  }
  out.Finished = true;
  FinishRun();
}

namespace {

// Makes the output's directory current: the drive status and the free space asked for next
// are those of the file system that holds the output.
void EnterOutputDirectory() { (void)ChangeDir(PathPart(Output.ActualName, kDirectory)); }

// Free space where the output lies (the file system that holds the output file); -1 when
// the host cannot tell.
int64_t OutputFreeSpace() {
  EnterOutputDirectory();
  return Host().FileFreeSpace(0, Output.File);
}

bool TooLittleSpace(int64_t freeSpace, uint32_t length) {
  if (length == 0) return false;
  return freeSpace < 0 || freeSpace < static_cast<int64_t>(length);
}

class FileSink final : public ByteSink {
 public:
  bool Write(const uint8_t* block, uint32_t length) override;
  bool WriteAt(int32_t offset, const uint8_t* bytes, uint32_t length) override {
    kavsol::WriteAt(offset, bytes, length);
    return true;
  }
  int64_t Size() const override { return OutputFileSize(); }
};

FileSink g_fileSink;

}  // namespace

Text TemporaryFileName(int number) {
  if (number <= 0) return TempFileName;
  return TempFileName.substr(0, TempFileName.size() - 2) + TwoDigits(number % 100);
}

void CreateOutput(const FileInfo& info, bool useTemp, bool passThrough, bool crcOn) {
  OutputFile& out = Output;
  out.Crc = 0xFFFFFFFFu;
  out.PassThrough = passThrough;
  out.Finished = false;
  out.Info = info;
  out.UseTemp = useTemp;
  out.CrcOn = crcOn;
  out.File = kNoHandle;
  out.Permissions = Input.IsOpen ? Host().HandlePermissions(Input.File) : kNoPermissions;

  out.Sink = &g_fileSink;
  out.PassSource = &Input;
  out.Failed = false;
  out.BufferSize = InputEverOpened() ? LastOutputBufferSize() : ComputeBufferSizes(false).output;
  AllocateStreamBuffer(out.BufferSize, out.Storage, out.Buffer);
  out.PartialByte = 0;
  out.BitsUsed = 0;
  out.Count = 0;

  if (out.UseTemp) {
    const Text directory = PathPart(out.Info.Name, kDirectory);
    Text first = directory + TempFileName;
    PrepareName(first);
    const Text prepared = PathPart(first, kDirectory);
    for (;;) {
      // The first name no live run holds is taken. A source or an archive that carries the
      // name is held by this run itself: creating the temporary file there would replace
      // the file being read, and the rename at the end would take its name.
      int error = kNameHeld;
      for (int number = 0; number < kTemporaryNames && error == kNameHeld; ++number) {
        out.ActualName = prepared + TemporaryFileName(number);
        const bool isInput = Input.IsOpen && Host().SameFile(Input.Info.Name, out.ActualName);
        // The file stays open from its creation on: its write lock is never let go before
        // it has its final name, so no other run can come in between.
        error = isInput ? kNameHeld : Host().CreateTemporaryFile(out.ActualName, out.File);
      }
      if (error == 0) break;
      if (error == kNameHeld) out.ActualName = first;  // every name is held
      if (Ask(RetryText(FileErrorKind::kCreate, QuotedActual()))) continue;
      ReportFileError(FileErrorText(FileErrorKind::kCreate) + QuotedActual() + ".", true, true);
      out.Finished = true;
      FinishRun();
    }
  } else {
    out.ActualName = out.Info.Name;
    PrepareName(out.ActualName);
    if ((out.Info.Attr & kAttrReadOnly) != 0) (void)ClearReadOnly(out.ActualName, out.Info.Attr);
    while (Host().OpenFile(out.ActualName, OpenMode::kReadWriteDenyWrite, out.File) != 0) {
      if (Ask(RetryText(FileErrorKind::kOpen, QuotedActual()))) continue;
      ReportFileError(FileErrorText(FileErrorKind::kOpen) + QuotedActual() + ".", true, true);
      CloseOutput(false);
      FinishRun();
    }
  }
  out.ClosedAfterError = false;
  out.Stopping = false;
  out.Damaged = false;
  out.Written = 0;
  out.Expected = g_nextExpected;
  g_nextExpected = -1;
}

void ExpectOutputSize(int64_t bytes) { g_nextExpected = bytes; }

Text TooLargeText(const Text& name) {
  return Message(kMsgFileError) + Quoted(name) +
         InChosenLanguage(" would pass 2147483647 bytes: too large to process !",
                          " превысил бы 2147483647 байт: такие файлы не обрабатываются !");
}

// Every block: the drive is checked, and the free space, which the shortening of the input
// may give; a failed write removes the output and ends the run.
bool FileSink::Write(const uint8_t* block, uint32_t length) {
  OutputFile& out = Output;
  // Restored data beyond the size their header gives are damage: they are counted (the end
  // of the decoding compares the count) but not written, so that a hostile archive cannot
  // fill the disk.
  uint32_t kept = length;
  if (out.Expected >= 0 && out.Written + length > out.Expected) {
    kept = out.Written >= out.Expected ? 0 : static_cast<uint32_t>(out.Expected - out.Written);
  }
  // The stop comes before the first byte past the limit is written, and before anything is
  // cut off the input for a block that will never be written.
  if (out.Written + kept > kLargestOutput && kept != 0) {
    ReportFileError(TooLargeText(out.ActualName), true, false);
    AbandonOutputAndStop();
  }

  const int drive = (out.ActualName.size() >= 2 && out.ActualName[1] == ':')
                        ? (static_cast<unsigned char>(out.ActualName[0]) - 'A' + 1)
                        : 0;
  Text problem;
  for (;;) {
    EnterOutputDirectory();
    if (CheckDrive(drive, problem, out.File)) break;
    if (Ask(problem + " " + FileErrorText(FileErrorKind::kRetry))) continue;
    ReportFileError(problem, true, false);
    CloseOutput(false);
    FinishRun();
  }

  int64_t freeSpace = OutputFreeSpace();
  if (TooLittleSpace(freeSpace, kept) && Input.RemoveOnClose && ShrinkInputHook != nullptr &&
      PathPart(Input.Info.Name, kDirectory) == PathPart(out.Info.Name, kDirectory)) {
    ShrinkInputHook();
    freeSpace = OutputFreeSpace();
  }
  while (TooLittleSpace(freeSpace, kept)) {
    const Text& space = FileErrorText(FileErrorKind::kSpace);
    if (Ask(space + FileErrorText(FileErrorKind::kRetry))) {
      freeSpace = OutputFreeSpace();
      continue;
    }
    ReportFileError(space, true, true);
    AbandonOutputAndStop();
  }
  uint32_t written = 0;
  const int error = kept == 0 ? 0 : Host().WriteFile(out.File, block, kept, written);
  if (error != 0 || written != kept) {
    ReportFileError(FileErrorText(FileErrorKind::kWrite) + QuotedActual() + ".", true, true);
    AbandonOutputAndStop();
  }
  out.Written += length;
  return true;
}

int32_t OutputFileSize() {
  int64_t size = 0;
  const int error = Host().FileSize(Output.File, size);
  if (error != 0) RuntimeError(error, "file size");
  return static_cast<int32_t>(size);
}

void WriteAt(int32_t offset, const uint8_t* bytes, uint32_t length) {
  int error = Host().SeekFile(Output.File, offset);
  uint32_t written = 0;
  if (error == 0) error = Host().WriteFile(Output.File, bytes, length, written);
  if (error == 0 && written != length) error = 28;  // no space left on the device
  if (error != 0) RuntimeError(error, "write");
}

namespace {

// Lets the output's handle go (and with it the write lock), reporting a failure when asked.
void CloseOutputFile(bool report) {
  OutputFile& out = Output;
  if (out.ClosedAfterError || out.File == kNoHandle) return;
  const int error = Host().CloseFile(out.File);
  out.File = kNoHandle;
  if (report) {
    ReportFileError(FileErrorText(FileErrorKind::kClose) + QuotedActual() + ".", error != 0,
                    false);
  }
}

}  // namespace

namespace {

// The input stays after all (the new file may not be on the disk): its deletion is dropped
// and it gets back the read-only bit its opening cleared.
void KeepInput() {
  InputFile& in = Input;
  in.DeletionPending = false;
  in.RemoveOnClose = false;
  if ((in.Info.Attr & kAttrReadOnly) != 0) {
    (void)Host().SetFileAttributes(in.Info.Name, in.Info.Attr);
  }
}

}  // namespace

void CloseOutput(bool report) {
  OutputFile& out = Output;
  if (out.Finished) return;
  // A file this run deletes (its input, or the destination being replaced) goes only once
  // the output that takes its place is on the disk, file and name, so that a power failure
  // cannot lose both. An output that replaces nothing is not waited for: a failure loses it
  // alone, and the input it was made from is still there.
  const bool inputGoes = Input.DeletionPending || (Input.RemoveOnClose && Input.IsOpen);
  const bool written = !out.ClosedAfterError;
  const bool ownName = !out.UseTemp || Host().SameFile(out.ActualName, out.Info.Name);
  const bool replacing = !ownName && FileExists(out.Info.Name);
  // A failure to bring the file to the disk never leads to a deletion: neither the input
  // nor a file this one would replace goes.
  bool notOnDisk = false;
  if (written) {
    if (out.Info.Time != 0) (void)Host().SetFileTime(out.File, out.Info.Time);
    // The finished file gets its permissions and attributes before it takes its name: the
    // permissions of the file it was made from, then the read-only bit's write bits.
    (void)Host().SetHandlePermissions(out.File, out.Permissions);
    (void)Host().SetHandleAttributes(out.File, out.Info.Attr);
    if ((inputGoes || replacing) && Host().SyncFile(out.File) != 0) {
      notOnDisk = true;
      if (report) {
        ReportFileError(FileErrorText(FileErrorKind::kWrite) + QuotedActual() + ".", true,
                        false);
      }
    }
  }
  if (notOnDisk) KeepInput();
  // A run that stops before its output is complete (a question answered Quit, a failed
  // read), restored data that failed a check, and a file that did not reach the disk never
  // take the place of a file that is there already: that file is kept as it was, and the
  // new one stays under the temporary name.
  const bool stopped = !report || out.Stopping;
  if ((stopped || out.Damaged || notOnDisk) && replacing) {
    CloseOutputFile(report);
    if (report && (out.Damaged || notOnDisk)) {
      WriteNote(Message(kMsgFileMessage) + Quoted(out.Info.Name) +
                InChosenLanguage(" is kept as it was; the restored data are in ",
                                 " оставлен без изменений; восстановленные данные находятся в ") +
                QuotedActual() + ".");
    } else if (stopped && Input.Cut > 0) {
      NoteCutBytesKept();
    }
    out.Storage.reset();
    out.Buffer = nullptr;
    out.Finished = true;
    return;
  }
  // The temporary file keeps its handle, and with it the write lock, until it has its
  // name: let go under the temporary name, it could be taken, emptied and rewritten by
  // another run in the same directory before the rename, and this destination would then
  // get that run's data.
  // A destination named like the temporary file is that file: it is in place already.
  // An existing destination is replaced by the rename itself, in one step, so that the name
  // holds one complete file at every moment: the old one until the new one is there.
  if (!ownName && Host().RenameFile(out.ActualName, out.Info.Name) != 0) {
    CloseOutputFile(report);
    Text tempName(1, '"');
    tempName += PrintableName(out.ActualName);
    tempName += '(';
    tempName += FileErrorText(FileErrorKind::kTemp);
    tempName += ")\"";
    if (report) {
      ReportFileError(FileErrorText(FileErrorKind::kRename) + tempName + ".", true, true);
    }
    if (Input.Cut > 0) {
      // The cut-off part of the input is in this file and nowhere else.
      out.ClosedAfterError = true;
      NoteCutBytesKept();
    } else {
      const int deleteError = Host().DeleteFile(out.ActualName);
      if (report) {
        ReportFileError(FileErrorText(FileErrorKind::kDelete) + tempName + ".",
                        deleteError != 0, false);
      }
    }
    out.Finished = true;
    FinishRun();
  }
  if (!out.ClosedAfterError && out.File != kNoHandle) {
    const int closeError = Host().CloseFile(out.File);
    out.File = kNoHandle;
    if (closeError != 0) {
      if (report) {
        ReportFileError(FileErrorText(FileErrorKind::kClose) + QuotedActual() + ".", true,
                        false);
      }
      if (inputGoes) KeepInput();
    }
  }
  if (inputGoes && Input.DeletionPending &&
      Host().SyncDirectory(PathPart(out.Info.Name, kDirectory)) != 0) {
    if (report) {
      ReportFileError(FileErrorText(FileErrorKind::kWrite) +
                          Quoted(PathPart(out.Info.Name, kDirectory)) + ".",
                      true, false);
    }
    KeepInput();
  }
  (void)Host().SetFileAttributes(out.Info.Name, out.Info.Attr);
  // A stop after a cut: the part written, now under the destination's name, holds the bytes
  // cut off the input.
  if (stopped && Input.Cut > 0) NoteCutBytesKept(out.Info.Name);
  if (Input.DeletionPending) {
    // An input restored over itself (u of an archive that names itself) is the new file now.
    if (Host().SameFile(Input.Info.Name, out.Info.Name)) {
      Input.DeletionPending = false;
    } else {
      DeleteInputFile();
    }
  }
  out.Storage.reset();
  out.Buffer = nullptr;
  out.Finished = true;
}

}  // namespace kavsol
