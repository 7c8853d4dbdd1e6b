// Giving disk space back during p and u by cutting the part of the input already read.
//
// Algorithm
//   The input stream keeps Cut, the source offset of the first byte still in the file; every
//   repositioning subtracts it. When the output's flush finds too little room, everything
//   that physically precedes the current buffer, less a margin of kShrinkMargin bytes, is
//   removed from the front of the file: the bytes after the removed range are moved down
//   block by block through a work buffer (each block from a higher to a lower offset, so no
//   unread byte is overwritten) and the file is cut at its new size. The buffer in memory is
//   not touched; only Cut and the file position change, so the readers deliver the same
//   bytes as before.
//
// Optimizations
//   None beyond the block size: each cut moves every remaining byte once, in blocks of up to
//   65,000 bytes, and a cut is tried only when a flush finds too little room.
#include "fileio/source_shrinking.h"

#include <algorithm>
#include <memory>
#include <new>

#include "fileio/file_errors.h"
#include "fileio/input_changes.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "shell/messages.h"

namespace kavsol {

namespace {

constexpr int64_t kLargestChunk = 65000;
// Below this the allocator cannot give a usable work buffer.
constexpr int64_t kSmallestFreeBlock = 32;
constexpr int kNoSpaceLeft = 28;  // the error a write that stores nothing stands for

void Check(int error, const char* operation) {
  if (error != 0) RuntimeError(error, operation);
}

// Cutting gives space back only when the file cut is the one the user named, alone, on the
// output's file system: the target of a symbolic link may lie elsewhere (and is not the name
// given), a file with a second name would leave that name holding the cut remains, and a
// file on another file system frees nothing where the output grows. A file that changed
// since it was last looked at is not cut either: the end of the run reports the change.
bool MayCutInput() {
  const InputFile& in = Input;
  FileIdentity opened;
  const int error = Host().HandleIdentity(in.File, opened);
  if (error == kNotSupported) return true;  // a host that cannot tell: as it always was
  if (error != 0) return false;
  FileIdentity named;
  if (Host().NameIdentity(in.Info.Name, named) != 0) return false;
  if (named.symbolicLink || !named.SameFileAs(opened) || opened.links != 1) return false;
  if (in.IdentityKnown && !opened.Unchanged(in.Noted)) return false;
  FileIdentity output;
  if (Host().HandleIdentity(Output.File, output) != 0) return false;
  return output.device == opened.device;
}

}  // namespace

bool DeleteRange(int file, int64_t pos, int64_t count) {
  int64_t size = 0;
  Check(Host().FileSize(file, size), "file size");
  if (pos < 0) pos = 0;
  if (pos + count >= size) count = size - pos;
  if (count <= 0) return true;
  const int64_t newSize = size - count;

  const int64_t largest = Host().LargestFreeBlock();
  if (largest < kSmallestFreeBlock) return false;
  const auto chunk = static_cast<uint32_t>(std::min(largest - 16, kLargestChunk));
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[(chunk + 15) / 16 * 16]);
  if (!work) return false;

  while (pos < newSize) {
    Check(Host().SeekFile(file, pos + count), "seek");
    uint32_t got = 0;
    Check(Host().ReadFile(file, work.get(), chunk, got), "read");
    if (got == 0) break;  // the file ended early: nothing more to move
    Check(Host().SeekFile(file, pos), "seek");
    uint32_t written = 0;
    Check(Host().WriteFile(file, work.get(), got, written), "write");
    if (written == 0) RuntimeError(kNoSpaceLeft, "write");
    pos += written;
  }
  work.reset();
  Check(Host().SeekFile(file, newSize), "seek");
  Check(Host().TruncateFile(file), "truncate");
  return true;
}

void ShrinkInput() {
  InputFile& in = Input;
  // Only a file opened for p or u is open for writing.
  if (!in.Progressive || !in.RemoveOnClose || !in.IsOpen || in.Finished) return;
  const int64_t before = static_cast<int64_t>(in.Total) - in.Count - in.Cut - kShrinkMargin;
  if (before <= 0) return;
  if (!MayCutInput()) return;
  // From the first cut on the data lie split between the cut source and the unfinished
  // output: an interrupt now would lose them, so it waits for the end of the run.
  Host().HoldInterrupts(InChosenLanguage(
      "Message: The source is partly removed already: the run ends after finishing.",
      "Сообщение: Исходный файл уже частично удален: работа будет завершена."));
  if (!DeleteRange(in.File, 0, before)) return;
  in.Cut = in.Total - in.Count - kShrinkMargin;
  Check(Host().SeekFile(in.File, static_cast<int64_t>(in.Count) + kShrinkMargin), "seek");
  NoteInputIdentity();
}

}  // namespace kavsol
