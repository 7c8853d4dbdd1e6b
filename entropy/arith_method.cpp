// The ARI method: every byte coded in one pass with the adaptive arithmetic coder, then the
// end symbol.
//
// Nothing but the coder's bits is stored; the end symbol ends the data. The decoder reads up
// to 14 bits past the coder's last bit (the fill bits, then zeros from the bit reader past the
// end of the archive), so only an overread of several bytes shows that the data lost their end
// symbol; the decoder then stops, as it does at a symbol no encoder codes (257..296), and the
// checksum comparison reports the damage.
#include "entropy/arith_method.h"

#include "core/bit_writer.h"
#include "entropy/arith_coder.h"

namespace kavsol {

namespace {

// Bytes the decoder may read past the end of intact data: 14 bits, rounded up generously.
constexpr uint32_t kLegalOverread = 4;

}  // namespace

void ArithEncodeData(InputStream& in, OutputStream& out) {
  ArithCoder coder;
  InitEncoder(coder, out);
  InitModel(coder.Model);
  while (!AtEnd(in)) {
    // The bytes of a block straight from the buffer; the last one through ReadByte, which
    // refills.
    const uint8_t* buffer = in.Buffer;
    const uint16_t count = in.Count;
    for (uint16_t p = in.Pos; p < count; ++p) EncodeArith(coder, buffer[p]);
    in.Pos = count;
    EncodeArith(coder, ReadByte(in));
  }
  EncodeArith(coder, kArithEndSymbol);
  FinishArith(coder);
  FlushBits(out);
  Flush(out);
}

void ArithDecodeData(InputStream& in, OutputStream& out) {
  ArithCoder coder;
  InitDecoder(coder, in);
  InitModel(coder.Model);
  for (;;) {
    // Most symbols come from the word-wise path, straight into the output buffer's free
    // room; near the end of each input block, and at the end of the data, they come one by
    // one from the byte-wise one. A full buffer is flushed as WriteByte would.
    uint16_t stop = kArithNoSymbol;
    const uint32_t room = static_cast<uint32_t>(out.BufferSize) - out.Count;
    const uint32_t n = DecodeArithBytes(coder, out.Buffer + out.Count + 1, room, stop);
    out.Count = static_cast<uint16_t>(out.Count + n);
    if (out.Count == out.BufferSize) Flush(out);
    if (stop != kArithNoSymbol) break;  // the end symbol, or one that no encoder codes
    if (n != 0) continue;
    const uint16_t s = DecodeArith(coder);
    if (s == kArithEndSymbol) break;
    if (s > 255 || in.Overread > kLegalOverread) break;
    WriteByte(out, static_cast<uint8_t>(s));
  }
}

}  // namespace kavsol
