// A ByteSource over bytes in memory.
#include "core/memory_source.h"

#include <algorithm>
#include <cstring>

namespace kavsol {

bool MemorySource::Read(uint8_t* to, uint32_t capacity, uint32_t& done) {
  const size_t n = std::min<size_t>(capacity, size_ - pos_);
  if (n != 0) std::memcpy(to, data_ + pos_, n);
  pos_ += n;
  done = static_cast<uint32_t>(n);
  return true;
}

bool MemorySource::Seek(int32_t offset) {
  if (offset < 0) return false;
  // Beyond the end the source is at its end, as a file is.
  pos_ = std::min<size_t>(static_cast<size_t>(offset), size_);
  return true;
}

}  // namespace kavsol
