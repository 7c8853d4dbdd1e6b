// Where a coder's input comes from: the interface the input stream refills through.
#pragma once

#include <cstdint>

namespace kavsol {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes at the current position into `to` and moves on; `done` is
  // what was read, 0 at the end. False when the source failed for good (the stream then
  // ends there and the run reports it).
  [[nodiscard]] virtual bool Read(uint8_t* to, uint32_t capacity, uint32_t& done) = 0;
  // Moves to `offset` bytes from the start of the data. False when that is not possible.
  [[nodiscard]] virtual bool Seek(int32_t offset) = 0;
};

}  // namespace kavsol
