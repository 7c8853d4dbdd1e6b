// The coders' buffered reader.
#include "core/input_stream.h"

#include "core/crc.h"

namespace kavsol {

namespace {

// Blocks are handed out in multiples of 16 bytes; two more bytes let the bit reader look
// one byte past the block before it refills.
size_t StorageFor(uint16_t size) { return (static_cast<size_t>(size) + 2 + 15) / 16 * 16; }

}  // namespace

void AllocateStreamStorage(uint16_t size, std::unique_ptr<uint8_t[]>& storage, uint8_t*& buffer) {
  // Not cleared: every byte is written before it is read, and clearing would touch every
  // page of the block even for a small file.
  storage = std::make_unique_for_overwrite<uint8_t[]>(StorageFor(size));
  buffer = storage.get();
}

void ProvideStreamStorage(uint16_t size, std::unique_ptr<uint8_t[]>& storage,
                          size_t& storageBytes, uint8_t*& buffer) {
  const size_t needed = StorageFor(size);
  if (storage == nullptr || storageBytes < needed) {
    AllocateStreamStorage(size, storage, buffer);
    storageBytes = needed;
  }
  buffer = storage.get();
}

void AttachInput(InputStream& in, ByteSource& source, uint16_t size, bool crcOn) {
  in.Source = &source;
  in.BufferSize = size;
  ProvideStreamStorage(size, in.Storage, in.StorageBytes, in.Buffer);
  in.Count = 0;
  in.Pos = 1;
  in.CurrentByte = 0;
  in.BitPos = 0;
  in.Total = 0;
  in.Crc = 0xFFFFFFFFu;
  in.CrcOn = crcOn;
  in.Failed = false;
  in.ProgressPaused = false;
  in.Overread = 0;
}

void Refill(InputStream& in) {
  in.Pos = 1;
  in.BitPos = 0;
  uint32_t done = 0;
  if (!in.Failed && !in.Source->Read(in.Buffer + 1, in.BufferSize, done)) in.Failed = true;
  if (in.Failed || done > in.BufferSize) done = 0;
  in.Count = static_cast<uint16_t>(done);
  if (in.Count == 0) in.Buffer[1] = 0;  // the bit reader sees zero bits past the end
  in.Buffer[in.Count + 1] = 0;
  in.CurrentByte = in.Buffer[1];
  if (in.Count != 0 && in.CrcOn) in.Crc = CrcUpdate(in.Crc, in.Buffer + 1, in.Count);
  in.Total += in.Count;
  if (in.Events != nullptr && !in.ProgressPaused) in.Events->Progress(in.Total, in.SourceSize);
}

void SeekInput(InputStream& in, int32_t offset, uint8_t bitPos) {
  in.Overread = 0;
  if (in.Total - in.Count <= offset && offset + 1 < in.Total) {
    in.Pos = static_cast<uint16_t>(offset - (in.Total - in.Count) + 1);
    in.CurrentByte = in.Buffer[in.Pos];
  } else {
    if (!in.Failed && !in.Source->Seek(offset)) in.Failed = true;
    in.Total = offset;
    Refill(in);
  }
  in.BitPos = bitPos;
}

}  // namespace kavsol
