// Kept blocks of bytes, with the address sanitizer's marks where the build has it.
#include "core/kept_bytes.h"

#include <algorithm>
#include <atomic>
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

// Moves the `length` bytes at offset `from` of `block` to offset `to` (the two may
// overlap) with the same result as one memmove, but as plain copies, which a build with
// the address sanitizer checks once per copy; its memmove moves byte by byte. Bytes that
// do not overlap their place take one copy; otherwise pieces go through a buffer, first
// piece first when moving down and last first when moving up, so that no piece overwrites
// bytes not yet moved.
void MoveWithin(uint8_t* block, size_t from, size_t length, size_t to) {
  if (from == to || length == 0) return;
  const size_t gap = from > to ? from - to : to - from;
  if (gap >= length) {
    std::memcpy(block + to, block + from, length);
    return;
  }
  constexpr size_t kPiece = 4096;
  uint8_t piece[kPiece];
  for (size_t done = 0; done < length;) {
    const size_t n = std::min(kPiece, length - done);
    const size_t offset = from > to ? done : length - done - n;
    std::memcpy(piece, block + from + offset, n);
    // Without a barrier between them a compiler may fold the two copies back into a
    // memmove.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(block + to + offset, piece, n);
    done += n;
  }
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
    MoveWithin(bytes_.get(), from, length, to);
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
