// Everything one compression or restoration owns: its two streams, its three codes, the
// byte counts and the redundancy of its analysis, and whom it tells what it does. Nothing
// of a run lives anywhere else, so runs in different threads never meet.
#pragma once

#include <array>
#include <cstdint>

#include "core/coder_events.h"
#include "core/input_stream.h"
#include "core/kept_bytes.h"
#include "core/output_stream.h"
#include "entropy/decode_table.h"
#include "entropy/huffman_code.h"

namespace kavsol {

struct CodingRun {
  CodingRun(InputStream& input, OutputStream& output, CoderEvents& coderEvents)
      : in(input), out(output), events(coderEvents) {}

  InputStream& in;
  OutputStream& out;
  CoderEvents& events;
  HuffmanCode MainCode;     // 297 symbols: HUFF, LZBAH main
  HuffmanCode LengthCode;   // 18: LZBAH length slots
  HuffmanCode RunByteCode;  // 256: LZBAH run bytes
  std::array<int32_t, 297> ByteCounts{};  // entries 0..255: the last count of bytes
  double Redundancy = 0.0;                // R of the last whole-input count
  bool CodeTooLong = false;               // a code could not be prepared: nothing is valid
  // The LZBAH decoder's store: memory only (nothing in it is read before it is made again),
  // which a restoration context hands from one restoration to the next.
  KeptBytes DecoderStore;
  // The HUFF decoder's two tables, memory only in the same way (each is filled whole before
  // it is read).
  DecodeTable HuffTable;
  KeptBytes HuffGroups;

  // Called when PrepareEncoder fails: the caller hears of it, and the output is dropped.
  void ReportCodeTooLong() {
    CodeTooLong = true;
    events.CodeTooLong();
    out.Failed = true;
  }
};

}  // namespace kavsol
