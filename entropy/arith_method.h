// The ARI method: adaptive zero-order arithmetic coding with 16-bit registers.
#pragma once

#include "core/input_stream.h"
#include "core/output_stream.h"

namespace kavsol {

// Codes every byte from the input's position to its end, the end symbol, fill bits, and
// flushes.
void ArithEncodeData(InputStream& in, OutputStream& out);
// Restores data from the input's position until the end symbol, a symbol no encoder codes,
// or an overread that shows the data lost their end.
void ArithDecodeData(InputStream& in, OutputStream& out);

}  // namespace kavsol
