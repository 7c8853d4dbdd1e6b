// A block of bytes kept from one user to the next, so that a run after the first allocates
// only when it needs more than any run before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavsol {

// Holds at least what its current user asked for, not cleared: the bytes beyond what a user
// wrote are whatever an earlier user left, so a user must read nothing it has not written (as
// with a new allocation). In a build with the address sanitizer only the bytes the current
// user asked for are addressable, so that a kept block is checked as tightly as a new block
// of that size would be.
class KeptBytes {
 public:
  KeptBytes() = default;
  KeptBytes(KeptBytes&& other) noexcept;
  KeptBytes& operator=(KeptBytes&& other) noexcept;
  ~KeptBytes();

  // At least `size` bytes for a new user: the kept block when it holds enough, otherwise a
  // new one. Aligned as operator new aligns, for any object that fits.
  uint8_t* Provide(size_t size);
  // At least `size` bytes (no fewer than asked before) with the `length` bytes that stood at
  // offset `from` moved to offset `to`: in place when the kept block holds enough (the
  // ranges may overlap), otherwise into a new block.
  uint8_t* Grow(size_t size, size_t from, size_t length, size_t to);

 private:
  void Release();
  void MarkUsable(size_t size);

  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_ = 0;
  size_t usable_ = 0;  // the bytes the current user asked for
};

}  // namespace kavsol
