// What a coder tells its caller while it runs: the phase it enters and how far the input is.
// Every call comes from the thread of the run; the defaults do nothing.
#pragma once

#include <cstdint>

namespace kavsol {

enum class CoderPhase { kAnalysing, kCoding };

class CoderEvents {
 public:
  virtual ~CoderEvents() = default;
  // The coder goes from one pass to the next; the caller picks what to show.
  virtual void Phase(CoderPhase phase) { (void)phase; }
  // After every block the input delivered (re-reads of a probe excepted): `done` bytes of
  // the input's `total` have been read in this pass.
  virtual void Progress(int64_t done, int64_t total) {
    (void)done;
    (void)total;
  }
  // A Huffman code came out longer than an encoder can hold; the run's output is not
  // valid. A caller may end the process here.
  virtual void CodeTooLong() {}
};

}  // namespace kavsol
