// The coders' buffered reader: blocks refilled from a ByteSource, with a checksum register.
//
// Buffer is indexed from 1 as the format's arithmetic is written: for 1 <= i <= Count,
// Buffer[i] is the byte at source offset Total - Count + i - 1. Pos is the 1-based index of
// the current byte. The storage holds BufferSize + 2 bytes so that the bit reader may look at
// Buffer[Count + 1] before it refills. The block size is part of the format's behaviour: the
// LZBAH encoder's analysis points look at whether the last refill filled its whole buffer,
// so a source must deliver full blocks until its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/byte_source.h"
#include "core/coder_events.h"

namespace kavsol {

struct InputStream {
  ByteSource* Source = nullptr;
  CoderEvents* Events = nullptr;  // told of every refill, when set
  std::unique_ptr<uint8_t[]> Storage;
  // The bytes Storage holds when AttachInput made it or was handed it (0: unknown): a later
  // AttachInput that needs no more keeps it.
  size_t StorageBytes = 0;
  uint8_t* Buffer = nullptr;   // Storage.get(); Buffer[1..Count] are the bytes
  uint16_t BufferSize = 0;
  uint16_t Count = 0;          // bytes delivered by the last refill; 0 = end of input
  uint16_t Pos = 1;            // 1-based index of the current byte
  uint8_t CurrentByte = 0;     // Buffer[Pos], for the bit reader
  uint8_t BitPos = 0;          // bits of CurrentByte already taken
  int32_t Total = 0;           // source offset just after the buffer
  int32_t SourceSize = 0;      // the size the source is said to have (redundancy, progress)
  uint32_t Crc = 0xFFFFFFFFu;
  bool CrcOn = false;
  bool Failed = false;           // the source failed: the stream ended there
  bool ProgressPaused = false;   // re-reads of a probe, which show no progress
  uint32_t Overread = 0;         // bytes the readers were asked for past the end
};

// Largest block of either stream.
inline constexpr uint16_t kLargestStreamBuffer = 65000;

// Gives the stream a buffer of `size` bytes (1..kLargestStreamBuffer) and empties it; the
// first Refill or SeekInput reads. Storage the stream holds already (StorageBytes) is kept
// when it is large enough: a restoration context hands its streams the storage of the last
// restoration that way. Everything but Events and SourceSize starts anew.
void AttachInput(InputStream& in, ByteSource& source, uint16_t size, bool crcOn);

// Reads the next block (a source that fails ends the stream).
void Refill(InputStream& in);
// Moves to `offset` and the bit `bitPos` of its byte: inside the buffer when it is there,
// otherwise through the source.
void SeekInput(InputStream& in, int32_t offset, uint8_t bitPos);

inline bool AtEnd(const InputStream& in) { return in.Count == 0; }

// Source offset of the current byte.
inline int32_t ReadOffset(const InputStream& in) {
  return in.Total - in.Count + static_cast<int32_t>(in.Pos) - 1;
}

// Returns the current byte and moves on; refills right after the last byte of a block.
// Past the end it returns 0 and counts the overread.
inline uint8_t ReadByte(InputStream& in) {
  if (in.Pos < in.Count) return in.Buffer[in.Pos++];
  if (in.Count == 0) {
    ++in.Overread;
    return 0;
  }
  uint8_t b = in.Buffer[in.Pos];
  Refill(in);
  return b;
}

// A block of `size` bytes with the two bytes the bit reader may look at past it, in
// 16-byte units.
void AllocateStreamStorage(uint16_t size, std::unique_ptr<uint8_t[]>& storage, uint8_t*& buffer);
// The same, keeping `storage` when its `storageBytes` are enough, and noting what it holds.
void ProvideStreamStorage(uint16_t size, std::unique_ptr<uint8_t[]>& storage,
                          size_t& storageBytes, uint8_t*& buffer);

}  // namespace kavsol
