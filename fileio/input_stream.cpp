// The program's one buffered reader.
#include "fileio/input_stream.h"

#include <cstring>

#include "archive/crc.h"
#include "fileio/file_errors.h"
#include "fileio/input_changes.h"
#include "fileio/output_stream.h"
#include "fileio/paths.h"
#include "shell/console.h"
#include "shell/messages.h"

namespace kavsol {

InputFile Input;
int32_t MemoryReserve = 300000;

namespace {

uint16_t g_lastOutputSize = 0;
// The input was opened for reading and writing (p and u), so it may have been shortened.
bool g_openedForWriting = false;
// OpenInput cleared the file's read-only bit, to be able to shorten and delete it.
bool g_clearedReadOnly = false;

constexpr int64_t kMaxBuffer = kLargestStreamBuffer;

// Asks the retry question for a failed operation on the input; true for Yes. On Quit the
// report with the stop lines is printed, the stream closed and the run ended.
bool RetryOrStop(FileErrorKind kind) {
  const Text name = Quoted(Input.Info.Name);
  if (AskBelowCursor(FileErrorText(kind) + name + ". " + FileErrorText(FileErrorKind::kRetry)) ==
      Answer::kYes) {
    return true;
  }
  ReportFileError(FileErrorText(kind) + name + ".", true, true);
  CloseInput(false, "");
  FinishRun();
}

// The open input file as the stream's source. A failed read is never taken for the end of
// the file: the user is asked, and a retry reads the same block again from where it starts.
// Every block read moves the progress line on.
class FileSource final : public ByteSource {
 public:
  bool Read(uint8_t* to, uint32_t capacity, uint32_t& done) override {
    InputFile& in = Input;
    for (;;) {
      done = 0;
      const int error = Host().ReadFile(in.File, to, capacity, done);
      if (error == 0) break;
      RetryOrStop(FileErrorKind::kRead);
      const int seekError = Host().SeekFile(in.File, static_cast<int64_t>(in.Total) - in.Cut);
      if (seekError != 0) RuntimeError(seekError, "seek");
    }
    if (in.PassCheck && done != 0) {
      // Each source offset once, in order, however often the coder steps back and re-reads.
      const int32_t end = in.Total + static_cast<int32_t>(done);
      if (in.Total > in.PassEnd) {
        in.PassGap = true;
      } else if (end > in.PassEnd) {
        const int32_t skip = in.PassEnd - in.Total;
        in.PassCrc = CrcUpdate(in.PassCrc, to + skip, static_cast<size_t>(end - in.PassEnd));
        in.PassEnd = end;
      }
    }
    if (in.ShowProgress && !in.ProgressPaused) {
      if (in.Info.Size != 0 && in.Total <= in.Info.Size) {
        ProgressBar(in.ProgressColumn, in.ProgressRow, "",
                    static_cast<double>(in.Total) / static_cast<double>(in.Info.Size));
      } else {
        ProgressBar(in.ProgressColumn, in.ProgressRow, "    ", 0.0);
      }
    }
    return true;
  }

  bool Seek(int32_t offset) override {
    const int64_t physical = static_cast<int64_t>(offset) - Input.Cut;
    const int error = physical < 0 ? 22 : Host().SeekFile(Input.File, physical);
    if (error != 0) RuntimeError(error, "seek");
    return true;
  }
};

FileSource g_fileSource;

}  // namespace

BufferSizes ComputeBufferSizes(bool progressiveRemove) {
  const int64_t freeMemory = Host().FreeMemory();
  if (static_cast<int64_t>(MemoryReserve) + 64 >= freeMemory) FinishRun();
  const double avail = static_cast<double>(freeMemory - MemoryReserve - 64);
  double inputSize = progressiveRemove ? avail * 0.55 : avail * 0.55 / 0.9;
  double outputSize = progressiveRemove ? avail * 0.35 : avail * 0.35 / 0.9;
  if (inputSize > kMaxBuffer) inputSize = kMaxBuffer;
  if (outputSize > kMaxBuffer) outputSize = kMaxBuffer;
  BufferSizes sizes;
  sizes.input = static_cast<uint16_t>(inputSize);
  sizes.output = static_cast<uint16_t>(outputSize);
  return sizes;
}

uint16_t LastOutputBufferSize() { return g_lastOutputSize; }

void AllocateStreamBuffer(uint16_t& size, std::unique_ptr<uint8_t[]>& storage, uint8_t*& buffer) {
  const int64_t largest = Host().LargestFreeBlock();
  if (largest - 2048 <= 128) FinishRun();
  if (size > largest - 2048) size = static_cast<uint16_t>(largest - 2048);
  AllocateStreamStorage(size, storage, buffer);
}

void OpenInput(const FileInfo& info, bool removeOnClose, bool showProgress, bool progressive,
               bool crcOn, const Text& label) {
  InputFile& in = Input;
  in.Info = info;
  in.Source = &g_fileSource;
  in.SourceSize = info.Size;
  in.Failed = false;
  in.ProgressPaused = false;
  in.HasScreenCopy = false;
  in.Crc = 0xFFFFFFFFu;
  in.CrcOn = crcOn;
  in.RemoveOnClose = removeOnClose;
  in.Progressive = progressive;
  in.ShowProgress = showProgress;
  in.IsOpen = false;
  in.Finished = false;
  in.DeletionPending = false;
  in.Overread = 0;
  in.IdentityKnown = false;
  in.PassCheck = false;
  ErrorReported = false;
  in.Total = 0;
  in.Cut = 0;
  in.Count = 0;
  in.Pos = 1;
  in.BitPos = 0;

  const BufferSizes sizes = ComputeBufferSizes(removeOnClose && progressive);
  g_lastOutputSize = sizes.output;
  in.BufferSize = sizes.input;
  AllocateStreamBuffer(in.BufferSize, in.Storage, in.Buffer);

  PrepareName(in.Info.Name);
  g_clearedReadOnly = false;
  if (in.RemoveOnClose && (in.Info.Attr & kAttrReadOnly) != 0) {
    g_clearedReadOnly = ClearReadOnly(in.Info.Name, in.Info.Attr) == 0;
  }
  const OpenMode mode = (in.RemoveOnClose && in.Progressive) ? OpenMode::kReadWriteDenyWrite
                                                               : OpenMode::kReadShared;
  while (Host().OpenFile(in.Info.Name, mode, in.File) != 0) {
    RetryOrStop(FileErrorKind::kOpen);
  }
  g_openedForWriting = mode == OpenMode::kReadWriteDenyWrite;
  in.IsOpen = true;
  NoteInputIdentity();
  ShowProgressLabel(label, false);
  Refill();
}

void ShowProgressLabel(const Text& label, bool restoreScreen) {
  InputFile& in = Input;
  if (restoreScreen && in.HasScreenCopy) Host().RestoreScreen(in.Screen);
  if (!in.ShowProgress) return;
  in.Screen = Host().SaveScreen();
  in.HasScreenCopy = true;
  if (!label.empty()) {
    WriteText(label);
    WriteText(PrintableName(in.Info.Name) + ": ");
  }
  int column = 1;
  int row = 1;
  Host().GetCursor(column, row);
  in.ProgressColumn = column;
  if (row == kScreenRows) {
    in.ProgressRow = kScreenRows - 1;
    NewLine();
  } else {
    in.ProgressRow = row;
  }
}

void DeleteInputFile() {
  InputFile& in = Input;
  in.DeletionPending = false;
  // A file that grew or shrank while it was read is not the file its archive describes (the
  // header holds the size it had when it was found, and a second pass may have read other
  // bytes than the first): it stays, whatever the archive holds.
  if (in.Total != in.Info.Size) {
    ReportFileError(InChosenLanguage("File ", "Файл ") + Quoted(in.Info.Name) +
                        InChosenLanguage(" changed while it was read: it is not deleted.",
                                         " изменился во время чтения: он не удален."),
                    true, false);
    return;
  }
  // The name is deleted only while it still leads to the file that was read, as it was
  // then: an editor's save renames a new file over the old one, another run may put a new
  // archive in its place, and either is not ours to delete.
  if (InputNameMoved()) {
    ReportFileError(InChosenLanguage("File ", "Файл ") + Quoted(in.Info.Name) +
                        InChosenLanguage(" is no longer the file that was read: it is not deleted.",
                                         " уже не тот файл, что был прочитан: он не удален."),
                    true, false);
    return;
  }
  const int error = Host().DeleteFile(in.Info.Name);
  ReportFileError(FileErrorText(FileErrorKind::kDelete) + Quoted(in.Info.Name) + ".", error != 0,
                  false);
}

void CloseInput(bool complete, const Text& finalText) {
  InputFile& in = Input;
  if (in.Finished) return;
  if (in.ShowProgress && !ErrorReported) {
    ProgressBar(in.ProgressColumn, in.ProgressRow, finalText, 0.0);
  }
  if (in.IsOpen) {
    // Only a file opened for writing can have been shortened; its time stamp is put back.
    // Files opened to be read keep their time stamp untouched.
    if (g_openedForWriting) {
      // Putting the time back changes the file itself: what it is like afterwards is what
      // the deletion must find under its name. A change made by another process meanwhile
      // stays visible, since it is compared first.
      const bool changed = InputChangedSinceNoted();
      (void)Host().SetFileTime(in.File, in.Info.Time);
      if (!changed) NoteInputIdentity();
    }
    const int error = Host().CloseFile(in.File);
    in.File = kNoHandle;
    in.IsOpen = false;
    if (complete) {
      ReportFileError(FileErrorText(FileErrorKind::kClose) + Quoted(in.Info.Name) + ".",
                      error != 0, false);
    }
    // A file that could not be closed cleanly is not deleted: it may be all there is.
    if (error != 0) in.RemoveOnClose = false;
  }
  if (g_clearedReadOnly && !(in.RemoveOnClose && complete)) {
    // The file stays after all (a stop, or a damaged archive): it gets its bit back.
    (void)Host().SetFileAttributes(in.Info.Name, in.Info.Attr);
    g_clearedReadOnly = false;
  }
  if (in.RemoveOnClose && complete) {
    if (!Output.Finished) {
      in.DeletionPending = true;
    } else {
      DeleteInputFile();
    }
  }
  in.Storage.reset();
  in.Buffer = nullptr;
  in.HasScreenCopy = false;
  in.Screen = ScreenCopy{};
  if (in.ShowProgress) NewLine();
  in.Finished = true;
}

}  // namespace kavsol
