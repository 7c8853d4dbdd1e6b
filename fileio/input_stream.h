// The program's one buffered reader: the coders' input stream over a file, with progress
// drawing, retry questions and shortening.
#pragma once

#include <cstdint>
#include <memory>

#include "core/input_stream.h"
#include "fileio/file_info.h"
#include "platform/platform.h"

namespace kavsol {

// The file the stream reads (Source is the file's reader while it is open).
struct InputFile : InputStream {
  FileInfo Info;
  int File = kNoHandle;
  int32_t Cut = 0;             // source offset of the first byte still in the file
  bool RemoveOnClose = false;
  bool Progressive = false;
  bool ShowProgress = false;
  bool IsOpen = false;
  bool Finished = true;
  bool DeletionPending = false;  // CloseInput left the deletion to CloseOutput
  // What the open file was like when it was opened, or after this run last changed it
  // (a cut, its time stamp put back); IdentityKnown is false on hosts that cannot tell.
  FileIdentity Noted;
  bool IdentityKnown = false;
  // The second pass of a two-pass compressor checksums each source offset once, in order,
  // to be compared with the first pass's checksum (PassEnd: the offset checked up to).
  bool PassCheck = false;
  bool PassGap = false;       // the second pass skipped bytes: it cannot be compared
  uint32_t PassCrc = 0xFFFFFFFFu;
  uint32_t FirstPassCrc = 0;
  int32_t PassEnd = 0;
  int ProgressColumn = 1;
  int ProgressRow = 1;
  bool HasScreenCopy = false;
  ScreenCopy Screen;
};

// The one input stream.
extern InputFile Input;

// Free memory the stream buffers must leave to the method's own tables.
extern int32_t MemoryReserve;

// The buffer sizes of both streams, computed together (0 when memory is too short).
struct BufferSizes {
  uint16_t input = 0;
  uint16_t output = 0;
};
// Computes the sizes for the coming streams; `shares` of p and u are smaller. Stops the run
// through FinishRun when memory is too short.
BufferSizes ComputeBufferSizes(bool progressiveRemove);
// The output size computed by the last OpenInput, or 0 when no input was ever opened.
uint16_t LastOutputBufferSize();

void OpenInput(const FileInfo& info, bool removeOnClose, bool showProgress, bool progressive,
               bool crcOn, const Text& label);
inline void Refill() { Refill(Input); }
inline void SeekInput(int32_t offset, uint8_t bitPos) { SeekInput(Input, offset, bitPos); }
void ShowProgressLabel(const Text& label, bool restoreScreen);
void CloseInput(bool complete, const Text& finalText);

inline bool AtEnd() { return AtEnd(Input); }
inline int32_t ReadOffset() { return ReadOffset(Input); }
inline uint8_t ReadByte() { return ReadByte(Input); }

// Allocates a stream buffer of at most `size` bytes (lowered to what memory allows).
void AllocateStreamBuffer(uint16_t& size, std::unique_ptr<uint8_t[]>& storage, uint8_t*& buffer);

// Deletes the input file now, or leaves it to CloseOutput (used by CloseInput).
void DeleteInputFile();

}  // namespace kavsol
