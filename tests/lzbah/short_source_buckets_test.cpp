// The encoder's streams do not depend on the size a source is said to have: a short source's
// match finder keeps its buckets in a table sized to it, a source of unknown size the wide
// tables, and one that brings more than it was said to moves them on the way; every byte
// coded is the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/method_choice.h"
#include "core/coder_events.h"
#include "core/input_stream.h"
#include "core/memory_sink.h"
#include "core/memory_source.h"
#include "core/output_stream.h"
#include "entropy/coding_run.h"
#include "entropy/redundancy.h"
#include "lzbah/lzbah_encoder.h"
#include "lzbah/match_finder.h"
#include "test_data.h"

namespace kavsol {
namespace {

using test::Bytes;

// The LZBAH stream of `data` with the method letters `letters`, coded as the program codes
// it (the redundancy of the first pass from the true size), the source said to hold
// `saidBytes` while it is coded.
Bytes EncodedStream(const Bytes& data, const std::string& letters, int32_t saidBytes) {
  MethodChoice choice;
  EXPECT_TRUE(ChooseMethod(letters, choice)) << letters;
  MemorySource source(data.data(), data.size());
  MemorySink sink;
  InputStream in;
  OutputStream out;
  CoderEvents events;
  CodingRun run(in, out, events);
  AttachInput(in, source, kLargestStreamBuffer, true);
  in.SourceSize = static_cast<int32_t>(data.size());
  Refill(in);
  MeasureRedundancy(run);
  in.CrcOn = false;
  SeekInput(in, 0, 0);
  AttachOutput(out, sink, kLargestStreamBuffer, true);
  in.SourceSize = saidBytes;
  LzbahEncodeData(run, choice.MethodCode, choice.Analyse, choice.Settings, run.Redundancy);
  EXPECT_FALSE(out.Failed);
  return sink.Bytes();
}

TEST(ShortSourceBuckets, TheStreamIsTheSameWhateverSizeTheSourceIsSaidToHave) {
  // Sizes around the largest source whose buckets are kept short, and far below it.
  const uint32_t limit = kCompactBucketsLimit;
  const std::vector<uint32_t> sizes = {4, 5, 100, 1024, limit - 1, limit, limit + 1, 3 * limit};
  for (const uint32_t size : sizes) {
    // Bytes 0xFF, as the window holds where nothing was stored yet: the bucket of such
    // strings loses an entry at every byte stored until the window wraps.
    Bytes ones = test::WordText(size, 6);
    for (size_t i = 7; i + 3 < ones.size(); i += 29) ones[i] = ones[i + 1] = ones[i + 2] = 0xFF;
    const std::vector<std::pair<std::string, Bytes>> inputs = {
        {"text", test::WordText(size, 3)},
        {"random", test::RandomBytes(size, 4)},
        {"samples", test::StereoSamples(size, 5.0)},
        {"text with bytes 0xFF", ones},
    };
    for (const auto& [kind, data] : inputs) {
      ASSERT_EQ(data.size(), size);
      const auto n = static_cast<int32_t>(size);
      for (const std::string letters : {"F", "N", "B", "M", "M2"}) {
        SCOPED_TRACE(kind + " of " + std::to_string(size) + " bytes, -m" + letters);
        // Unknown (the wide tables), the true size, less than it is (the buckets move on the
        // way for most data) and more.
        const Bytes wide = EncodedStream(data, letters, 0);
        ASSERT_FALSE(wide.empty());
        for (const int32_t said : {n, n / 4 + 1, 2 * n}) {
          EXPECT_EQ(EncodedStream(data, letters, said), wide) << "said to hold " << said << " bytes";
        }
      }
    }
  }
}

}  // namespace
}  // namespace kavsol
