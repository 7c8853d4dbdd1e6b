// What a coder tells its caller while it runs: the phase it enters and how far the input is.
#pragma once

#include <cstdint>

namespace kavsol {

enum class CoderPhase { kAnalysing, kCoding };

class CoderEvents {
 public:
  virtual ~CoderEvents() = default;
  // The coder goes from one pass to the next; the caller picks what to show.
  virtual void Phase(CoderPhase phase) { (void)phase; }
  // A Huffman code came out longer than an encoder can hold; the run's output is not
  // valid. A caller may end the process here.
  virtual void CodeTooLong() {}
};

}  // namespace kavsol
