// A ByteSink that keeps what it is given in memory, up to a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_sink.h"

namespace kavsol {

class MemorySink final : public ByteSink {
 public:
  // Refuses to grow beyond `limit` bytes: a write that would pass it fails whole.
  explicit MemorySink(size_t limit = SIZE_MAX) : limit_(limit) {}

  bool Write(const uint8_t* bytes, uint32_t length) override;
  bool WriteAt(int32_t offset, const uint8_t* bytes, uint32_t length) override;
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

  // True when a write failed for the limit.
  bool OverLimit() const { return overLimit_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t limit_;
  bool overLimit_ = false;
};

}  // namespace kavsol
