// Kept blocks of bytes, with the address sanitizer's marks where the build has it.
#include "core/kept_bytes.h"

#include <cstring>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define KAVSOL_ADDRESS_MARKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVSOL_ADDRESS_MARKS 1
#endif
#endif
#ifdef KAVSOL_ADDRESS_MARKS
#include <sanitizer/asan_interface.h>
#endif

namespace kavsol {

namespace {

// Makes [from, to) of a block unaddressable (poison) or addressable again.
void Mark([[maybe_unused]] uint8_t* block, [[maybe_unused]] size_t from,
          [[maybe_unused]] size_t to, [[maybe_unused]] bool addressable) {
#ifdef KAVSOL_ADDRESS_MARKS
  if (addressable) {
    ASAN_UNPOISON_MEMORY_REGION(block + from, to - from);
  } else {
    ASAN_POISON_MEMORY_REGION(block + from, to - from);
  }
#endif
}

}  // namespace

KeptBytes::KeptBytes(KeptBytes&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      capacity_(std::exchange(other.capacity_, 0)),
      usable_(std::exchange(other.usable_, 0)) {}

KeptBytes& KeptBytes::operator=(KeptBytes&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::move(other.bytes_);
    capacity_ = std::exchange(other.capacity_, 0);
    usable_ = std::exchange(other.usable_, 0);
  }
  return *this;
}

KeptBytes::~KeptBytes() { Release(); }

void KeptBytes::Release() {
  // The allocator's own marks take over again for the whole block.
  if (bytes_ != nullptr) Mark(bytes_.get(), usable_, capacity_, true);
  bytes_.reset();
  capacity_ = 0;
  usable_ = 0;
}

void KeptBytes::MarkUsable(size_t size) {
  if (size < usable_) Mark(bytes_.get(), size, usable_, false);
  if (size > usable_) Mark(bytes_.get(), usable_, size, true);
  usable_ = size;
}

uint8_t* KeptBytes::Provide(size_t size) {
  if (bytes_ == nullptr || capacity_ < size) {
    Release();
    bytes_ = std::make_unique_for_overwrite<uint8_t[]>(size);
    capacity_ = usable_ = size;
  } else {
    MarkUsable(size);
  }
  return bytes_.get();
}

uint8_t* KeptBytes::Grow(size_t size, size_t from, size_t length, size_t to) {
  if (bytes_ != nullptr && capacity_ >= size) {
    if (size > usable_) MarkUsable(size);
    if (from != to && length != 0) std::memmove(bytes_.get() + to, bytes_.get() + from, length);
    return bytes_.get();
  }
  auto grown = std::make_unique_for_overwrite<uint8_t[]>(size);
  if (length != 0) std::memcpy(grown.get() + to, bytes_.get() + from, length);
  Release();
  bytes_ = std::move(grown);
  capacity_ = usable_ = size;
  return bytes_.get();
}

}  // namespace kavsol
