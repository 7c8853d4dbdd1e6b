// The program's one buffered writer.
#include "fileio/output_stream.h"

#include "archive/crc.h"
#include "fileio/file_errors.h"
#include "fileio/input_stream.h"
#include "fileio/paths.h"
#include "fileio/source_shrinking.h"
#include "shell/console.h"

namespace kavsol {

OutputFile Output;
void (*ShrinkInputHook)() = &ShrinkInput;

namespace {

bool InputEverOpened() { return LastOutputBufferSize() != 0; }

Text QuotedActual() { return Quoted(Output.ActualName); }

bool Ask(const Text& question) { return AskBelowCursor(question) == Answer::kYes; }

Text RetryText(FileErrorKind kind, const Text& quotedName) {
  return FileErrorText(kind) + quotedName + ". " + FileErrorText(FileErrorKind::kRetry);
}

// After a failed flush: closes the file and deletes it (reporting what fails, without the
// stop lines), marks the output finished and ends the run.
[[noreturn]] void DiscardOutputAndStop() {
  OutputFile& out = Output;
  const int closeError = Host().CloseFile(out.File);
  out.File = kNoHandle;
  if (closeError != 0) {
    ReportFileError(FileErrorText(FileErrorKind::kClose) + QuotedActual() + ".", true, false);
  } else {
    out.ClosedAfterError = true;
    const int deleteError = Host().DeleteFile(out.ActualName);
    ReportFileError(FileErrorText(FileErrorKind::kDelete) + QuotedActual() + ".",
                    deleteError != 0, false);
  }
  out.Finished = true;
  FinishRun();
}

// Makes the output's directory current: the drive status and the free space asked for next
// are those of the file system that holds the output.
void EnterOutputDirectory() { (void)ChangeDir(PathPart(Output.ActualName, kDirectory)); }

// Free space where the output lies; -1 when the host cannot tell.
int64_t OutputFreeSpace() {
  EnterOutputDirectory();
  return Host().FreeSpace(0);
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

void CreateOutput(const FileInfo& info, bool useTemp, bool passThrough, bool crcOn) {
  OutputFile& out = Output;
  out.Crc = 0xFFFFFFFFu;
  out.PassThrough = passThrough;
  out.Finished = false;
  out.Info = info;
  out.UseTemp = useTemp;
  out.CrcOn = crcOn;
  out.File = kNoHandle;

  out.Sink = &g_fileSink;
  out.PassSource = &Input;
  out.Failed = false;
  out.BufferSize = InputEverOpened() ? LastOutputBufferSize() : ComputeBufferSizes(false).output;
  AllocateStreamBuffer(out.BufferSize, out.Storage, out.Buffer);
  out.PartialByte = 0;
  out.BitsUsed = 0;
  out.Count = 0;

  if (out.UseTemp) {
    out.ActualName = PathPart(out.Info.Name, kDirectory) + TempFileName;
    PrepareName(out.ActualName);
    for (;;) {
      // A source or an archive that carries the temporary name is the file being read:
      // creating the temporary file would empty it, and the rename at the end would take
      // its name. That is a file that cannot be created.
      const bool isInput = Input.IsOpen && Host().SameFile(Input.Info.Name, out.ActualName);
      if (!isInput && FileExists(out.ActualName)) {
        DirEntry entry;
        // A read-only temporary file left behind is removed rather than made writable: its
        // bit is read through a link, and making a link's target writable would change a
        // file that is not ours. Deleting acts on the entry itself.
        if (Host().FindEntry(PathPart(out.ActualName, kNameAndExtension), kAttrAny, entry) &&
            (entry.attr & kAttrReadOnly) != 0) {
          (void)Host().DeleteFile(out.ActualName);
        }
      }
      // The file stays open from its creation on: its write lock is never let go between
      // emptying it and writing it, so no other run can come in between.
      if (!isInput && Host().CreateFile(out.ActualName, out.File) == 0) break;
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
}

// Every block: the drive is checked, and the free space, which the shortening of the input
// may give; a failed write removes the output and ends the run.
bool FileSink::Write(const uint8_t* block, uint32_t length) {
  OutputFile& out = Output;
  const int drive = (out.ActualName.size() >= 2 && out.ActualName[1] == ':')
                        ? (static_cast<unsigned char>(out.ActualName[0]) - 'A' + 1)
                        : 0;
  Text problem;
  for (;;) {
    EnterOutputDirectory();
    if (CheckDrive(drive, problem)) break;
    if (Ask(problem + " " + FileErrorText(FileErrorKind::kRetry))) continue;
    ReportFileError(problem, true, false);
    CloseOutput(false);
    FinishRun();
  }

  int64_t freeSpace = OutputFreeSpace();
  if (TooLittleSpace(freeSpace, length) && Input.RemoveOnClose && ShrinkInputHook != nullptr &&
      PathPart(Input.Info.Name, kDirectory) == PathPart(out.Info.Name, kDirectory)) {
    ShrinkInputHook();
    freeSpace = OutputFreeSpace();
  }
  while (TooLittleSpace(freeSpace, length)) {
    const Text& space = FileErrorText(FileErrorKind::kSpace);
    if (Ask(space + FileErrorText(FileErrorKind::kRetry))) {
      freeSpace = OutputFreeSpace();
      continue;
    }
    ReportFileError(space, true, true);
    DiscardOutputAndStop();
  }

  uint32_t written = 0;
  const int error = length == 0 ? 0 : Host().WriteFile(out.File, block, length, written);
  if (error != 0 || written != length) {
    ReportFileError(FileErrorText(FileErrorKind::kWrite) + QuotedActual() + ".", true, true);
    DiscardOutputAndStop();
  }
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

void CloseOutput(bool report) {
  OutputFile& out = Output;
  if (out.Finished) return;
  // A file this run deletes (its input, or the destination being replaced) goes only once
  // the output that takes its place is on the disk, file and name, so that a power failure
  // cannot lose both. An output that replaces nothing is not waited for: a failure loses it
  // alone, and the input it was made from is still there.
  const bool inputGoes = Input.DeletionPending || (Input.RemoveOnClose && Input.IsOpen);
  const bool written = !out.ClosedAfterError;
  if (written) {
    if (out.Info.Time != 0) (void)Host().SetFileTime(out.File, out.Info.Time);
    // The finished file gets its attributes before it takes its name.
    (void)Host().SetHandleAttributes(out.File, out.Info.Attr);
    if (inputGoes) (void)Host().SyncFile(out.File);
  }
  // A run that stops before its output is complete (a question answered Quit, a failed
  // read) never puts the part it wrote in the place of a file that is there already: that
  // file is kept as it was, and the part stays under the temporary name.
  const bool stopped = !report || out.Stopping;
  if (stopped && out.UseTemp && !Host().SameFile(out.ActualName, out.Info.Name) &&
      FileExists(out.Info.Name)) {
    CloseOutputFile(report);
    out.Storage.reset();
    out.Buffer = nullptr;
    out.Finished = true;
    return;
  }
  // The temporary file keeps its handle, and with it the write lock, until it has its
  // name: let go under the temporary name, it could be taken, emptied and rewritten by
  // another run in the same directory before the rename, and this destination would then
  // get that run's data.
  // A destination named like the temporary file is that file: it is in place already, and
  // deleting "the existing destination" would delete it.
  if (out.UseTemp && !Host().SameFile(out.ActualName, out.Info.Name)) {
    if (FileExists(out.Info.Name)) {
      if (written && !inputGoes) (void)Host().SyncFile(out.File);
      // The host deletes a read-only file as it is; its bit is not cleared first, because
      // the bit seen may be a link's target, which must stay as it is.
      if (Host().DeleteFile(out.Info.Name) != 0) {
        CloseOutputFile(report);
        if (report) {
          ReportFileError(FileErrorText(FileErrorKind::kDelete) + Quoted(out.Info.Name) + ".",
                          true, true);
        }
        out.Finished = true;
        FinishRun();
      }
    }
    if (Host().RenameFile(out.ActualName, out.Info.Name) != 0) {
      CloseOutputFile(report);
      const Text tempName = "\"" + out.ActualName + "(" + FileErrorText(FileErrorKind::kTemp) +
                            ")\"";
      if (report) {
        ReportFileError(FileErrorText(FileErrorKind::kRename) + tempName + ".", true, true);
      }
      const int deleteError = Host().DeleteFile(out.ActualName);
      if (report) {
        ReportFileError(FileErrorText(FileErrorKind::kDelete) + tempName + ".", deleteError != 0,
                        false);
      }
      out.Finished = true;
      FinishRun();
    }
  }
  CloseOutputFile(report);
  if (inputGoes) (void)Host().SyncDirectory(PathPart(out.Info.Name, kDirectory));
  (void)Host().SetFileAttributes(out.Info.Name, out.Info.Attr);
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
