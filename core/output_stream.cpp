// The coders' buffered writer.
#include "core/output_stream.h"

#include "core/crc.h"

namespace kavsol {

void AttachOutput(OutputStream& out, ByteSink& sink, uint16_t size, bool crcOn) {
  out.Sink = &sink;
  out.BufferSize = size;
  ProvideStreamStorage(size, out.Storage, out.StorageBytes, out.Buffer);
  out.Count = 0;
  out.PartialByte = 0;
  out.BitsUsed = 0;
  out.Crc = 0xFFFFFFFFu;
  out.CrcOn = crcOn;
  // PassSource keeps its old value, so it must be set before any flush with PassThrough on.
  out.PassThrough = false;
  out.Failed = false;
}

void Flush(OutputStream& out) {
  const uint8_t* block = out.PassThrough ? out.PassSource->Buffer + 1 : out.Buffer + 1;
  const uint32_t length = out.PassThrough ? out.PassSource->Count : out.Count;
  // Taken before the write, so the register also covers a block the sink refuses.
  if (out.CrcOn && length != 0) out.Crc = CrcUpdate(out.Crc, block, length);
  if (!out.Failed && !out.Sink->Write(block, length)) out.Failed = true;
  // Reset even after a failure, so WriteByte starts again at index 1 and stays within BufferSize.
  out.Count = 0;
  out.BitsUsed = 0;
}

}  // namespace kavsol
