// The coders' buffered writer: blocks flushed to a ByteSink, with a checksum register.
//
// Buffer is indexed from 1 like the input's: Buffer[1..Count] wait to be written. In
// pass-through mode a flush writes the input stream's current block instead, so that stored
// bytes never move in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/byte_sink.h"
#include "core/input_stream.h"

namespace kavsol {

struct OutputStream {
  ByteSink* Sink = nullptr;
  std::unique_ptr<uint8_t[]> Storage;
  size_t StorageBytes = 0;  // as InputStream's: what AttachOutput may keep
  uint8_t* Buffer = nullptr;
  uint16_t BufferSize = 0;
  uint16_t Count = 0;
  uint8_t PartialByte = 0;  // bit writer's byte under construction
  uint8_t BitsUsed = 0;     // bits already placed in PartialByte
  uint32_t Crc = 0xFFFFFFFFu;
  bool CrcOn = false;
  bool PassThrough = false;
  const InputStream* PassSource = nullptr;  // the stream whose blocks pass through
  bool Failed = false;                      // the sink failed: nothing more is written
};

// Gives the stream a buffer of `size` bytes (1..kLargestStreamBuffer) and empties it,
// keeping storage it holds already when that is large enough (as AttachInput does).
void AttachOutput(OutputStream& out, ByteSink& sink, uint16_t size, bool crcOn);

// Writes the buffer (or the input's block, in pass-through mode) and empties it.
void Flush(OutputStream& out);

// Always inlined: the coders write most bytes through it, and an instrumented build would
// otherwise call it for each.
[[gnu::always_inline]] inline void WriteByte(OutputStream& out, uint8_t b) {
  out.Buffer[++out.Count] = b;
  if (out.Count == out.BufferSize) Flush(out);
}

}  // namespace kavsol
