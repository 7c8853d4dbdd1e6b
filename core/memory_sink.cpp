// A ByteSink that keeps what it is given in memory.
#include "core/memory_sink.h"

#include <cstring>

namespace kavsol {

bool MemorySink::Write(const uint8_t* bytes, uint32_t length) {
  if (length > limit_ - bytes_.size()) {
    overLimit_ = true;
    return false;
  }
  bytes_.insert(bytes_.end(), bytes, bytes + length);
  return true;
}

bool MemorySink::WriteAt(int32_t offset, const uint8_t* bytes, uint32_t length) {
  if (offset < 0 || static_cast<size_t>(offset) > bytes_.size() ||
      length > bytes_.size() - static_cast<size_t>(offset)) {
    return false;
  }
  std::memcpy(bytes_.data() + offset, bytes, length);
  return true;
}

}  // namespace kavsol
