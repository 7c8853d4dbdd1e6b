// The match finder's buckets for a small source: an open-addressed table of the hashes in use.
//
// The wide tables (a head entry and a count for each of the 16,384 hashes, 96 KB) are the
// fastest layout for any source long enough to use most buckets. A source of a few hundred
// bytes uses a few hundred, but the hash spreads them evenly, so they fall in every page of
// those tables: 24 fresh pages, each costing its fault and its zeroing, for a run that lasts
// a millisecond. This table keeps only the buckets ever inserted into, in a power of two of
// slots sized to the source, reached by a multiplicative hash of the bucket's hash and linear
// probing: a source of a kilobyte touches four pages.
//
// It holds exactly what the wide tables would hold: a bucket never inserted into has count 0
// and heads 0 there, as a freshly cleared wide table does; one added keeps its slot for the
// whole file (a count falling to 0 leaves it there), so that the table fills only with
// distinct hashes, at most one per inserted position. Its owner moves the buckets to the wide
// tables before an insertion could fill it beyond the load it is sized for (a source longer
// than expected).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kavsol {

// One bucket: its hash plus one (0 marks a free slot), the count and the heads entry the wide
// tables would keep for it (see MatchFinder::heads and MatchFinder::count).
struct CompactBucket {
  uint16_t key;
  uint16_t count;
  uint32_t heads;
};

struct CompactBuckets {
  std::unique_ptr<CompactBucket[]> slots;
  uint32_t mask = 0;   // slots less one
  uint32_t shift = 0;  // 32 less the bits of a slot index
  uint32_t used = 0;   // buckets added
  uint32_t room = 0;   // buckets that may be added: three quarters of the slots

  // At least twice as many slots as `insertions` (and 64): a source that inserts them all
  // under distinct hashes leaves every probe sequence short.
  void Allocate(uint32_t insertions) {
    const uint32_t size = std::bit_ceil(std::max<uint32_t>(64, 2 * insertions));
    // Cleared as bytes: a loop of value-initialised elements takes far more instructions.
    slots = std::make_unique_for_overwrite<CompactBucket[]>(size);
    std::memset(slots.get(), 0, size * sizeof(CompactBucket));
    mask = size - 1;
    shift = 32 - static_cast<uint32_t>(std::countr_zero(size));
    used = 0;
    room = size - size / 4;
  }
  void Release() {
    slots.reset();
    mask = shift = used = room = 0;
  }
  uint32_t Size() const { return slots ? mask + 1 : 0; }

  // Where the probes for hash h start.
  uint32_t FirstSlot(uint16_t h) const { return (h * 0x9E3779B1u) >> shift; }

  // The bucket of hash h, or nullptr when it was never added.
  CompactBucket* Find(uint16_t h) const {
    const auto key = static_cast<uint16_t>(h + 1);
    for (uint32_t i = FirstSlot(h);; i = (i + 1) & mask) {
      CompactBucket& bucket = slots[i];
      if (bucket.key == key) return &bucket;
      if (bucket.key == 0) return nullptr;
    }
  }

  // The bucket of hash h, added (count 0, heads 0) when it is not there yet. The caller
  // keeps `used` within `room`.
  CompactBucket& Take(uint16_t h) {
    const auto key = static_cast<uint16_t>(h + 1);
    for (uint32_t i = FirstSlot(h);; i = (i + 1) & mask) {
      CompactBucket& bucket = slots[i];
      if (bucket.key == key) return bucket;
      if (bucket.key == 0) {
        bucket.key = key;
        ++used;
        return bucket;
      }
    }
  }
};

}  // namespace kavsol
