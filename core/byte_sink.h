// Where a coder's output goes: the interface the output stream flushes through.
#pragma once

#include <cstdint>

namespace kavsol {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends `length` bytes. False when they could not all be written (the run then ends
  // with that result).
  [[nodiscard]] virtual bool Write(const uint8_t* bytes, uint32_t length) = 0;
  // Overwrites `length` bytes at `offset`, which lies inside what was appended (the header's
  // late fields). False on failure.
  [[nodiscard]] virtual bool WriteAt(int32_t offset, const uint8_t* bytes, uint32_t length) = 0;
  // Bytes appended so far.
  virtual int64_t Size() const = 0;
};

}  // namespace kavsol
