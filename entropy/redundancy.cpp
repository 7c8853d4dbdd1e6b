// Zero-order redundancy R = 1 - H/8 of an input, and its byte counts for the HUFF method.
//
// The LZBAH encoder compares R with fixed thresholds, so its value must come out bit for bit
// the same on every build: the terms are added from 0 in increasing byte order, each computed
// as the product c * (ln c - ln N) and then the quotient by N * ln 256, and the build forbids
// fused multiply-adds.
#include "entropy/redundancy.h"

#include <cmath>

#include "entropy/huffman_code.h"

namespace kavsol {

void CountBytes(const uint8_t* bytes, size_t n, int32_t* counts) {
  if (n < 256) {
    for (size_t i = 0; i < n; ++i) ++counts[bytes[i]];
    return;
  }
  std::array<std::array<int32_t, 256>, 4> partial{};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++partial[0][bytes[i]];
    ++partial[1][bytes[i + 1]];
    ++partial[2][bytes[i + 2]];
    ++partial[3][bytes[i + 3]];
  }
  for (; i < n; ++i) ++partial[0][bytes[i]];
  for (size_t b = 0; b < 256; ++b) {
    counts[b] += partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];
  }
}

double RedundancyOf(const int32_t* counts, int32_t total) {
  double r = 0.0;
  if (total <= 0) return r;
  const double n = static_cast<double>(total);
  const double logN = std::log(n);
  const double scale = n * std::log(256.0);
  for (int i = 0; i < 256; ++i) {
    const int32_t c = counts[i];
    if (c == 0) continue;
    const double cd = static_cast<double>(c);
    const double product = cd * (std::log(cd) - logN);
    r = r + product / scale;
  }
  return r + 1.0;
}

void FileRedundancy(CodingRun& run) {
  ResetCode(run.MainCode, 297);
  MeasureRedundancy(run);
  const int32_t* counts = run.ByteCounts.data();
  for (int i = 0; i < 256; ++i) run.MainCode.Nodes[static_cast<size_t>(i)].Weight = counts[i];
  run.MainCode.Nodes[256].Weight = 1;
}

void MeasureRedundancy(CodingRun& run) {
  run.ByteCounts.fill(0);
  InputStream& in = run.in;
  int32_t* counts = run.ByteCounts.data();
  while (!AtEnd(in)) {
    // Every byte of the block but the last straight from the buffer; the last one through
    // ReadByte, which refills.
    if (in.Pos < in.Count) CountBytes(in.Buffer + in.Pos, in.Count - in.Pos, counts);
    in.Pos = in.Count;
    ++counts[ReadByte(in)];
  }
  run.Redundancy = RedundancyOf(counts, in.SourceSize);
}

}  // namespace kavsol
