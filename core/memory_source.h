// A ByteSource over bytes in memory, which it does not own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_source.h"

namespace kavsol {

class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Read(uint8_t* to, uint32_t capacity, uint32_t& done) override;
  bool Seek(int32_t offset) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace kavsol
