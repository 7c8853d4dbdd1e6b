// The program's one buffered reader: checksum, progress drawing, retry questions, shortening.
//
// Buffer is indexed from 1 as the format's arithmetic is written: for 1 <= i <= Count,
// Buffer[i] is the byte at source offset Total - Count + i - 1. Pos is the 1-based index of
// the current byte. The storage holds BufferSize + 2 bytes so that the bit reader may look at
// Buffer[Count + 1] before it refills.
#pragma once

#include <cstdint>
#include <memory>

#include "fileio/file_info.h"
#include "platform/platform.h"

namespace kavsol {

struct InputStream {
  FileInfo Info;
  int File = kNoHandle;
  std::unique_ptr<uint8_t[]> Storage;
  uint8_t* Buffer = nullptr;   // Storage.get(); Buffer[1..Count] are the bytes
  uint16_t BufferSize = 0;
  uint16_t Count = 0;          // bytes delivered by the last refill; 0 = end of input
  uint16_t Pos = 1;            // 1-based index of the current byte
  uint8_t CurrentByte = 0;     // Buffer[Pos], for the bit reader
  uint8_t BitPos = 0;          // bits of CurrentByte already taken
  int32_t Total = 0;           // source offset just after the buffer
  int32_t Cut = 0;             // source offset of the first byte still in the file
  uint32_t Crc = 0xFFFFFFFFu;
  bool CrcOn = false;
  bool RemoveOnClose = false;
  bool Progressive = false;
  bool ShowProgress = false;
  bool IsOpen = false;
  bool Finished = true;
  bool DeletionPending = false;  // CloseInput left the deletion to CloseOutput
  uint32_t Overread = 0;         // bytes the readers were asked for past the end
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
extern InputStream Input;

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
void Refill();
void SeekInput(int32_t offset, uint8_t bitPos);
void ShowProgressLabel(const Text& label, bool restoreScreen);
void CloseInput(bool complete, const Text& finalText);

inline bool AtEnd() { return Input.Count == 0; }

// Source offset of the current byte.
inline int32_t ReadOffset() {
  return Input.Total - Input.Count + static_cast<int32_t>(Input.Pos) - 1;
}

// Returns the current byte and moves on; refills right after the last byte of a block.
// Past the end it returns 0 and counts the overread.
inline uint8_t ReadByte() {
  InputStream& in = Input;
  if (in.Pos < in.Count) return in.Buffer[in.Pos++];
  if (in.Count == 0) {
    ++in.Overread;
    return 0;
  }
  uint8_t b = in.Buffer[in.Pos];
  Refill();
  return b;
}

// Allocates a stream buffer of at most `size` bytes (lowered to what memory allows).
void AllocateStreamBuffer(uint16_t& size, std::unique_ptr<uint8_t[]>& storage, uint8_t*& buffer);

// Deletes the input file now, or leaves it to CloseOutput (used by CloseInput).
void DeleteInputFile();

}  // namespace kavsol
