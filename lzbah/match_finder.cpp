// The match finder's searches and its life cycle.
#include "lzbah/match_finder.h"

#include <algorithm>

namespace kavsol {

void InitMatchFinder(MatchFinder& finder) {
  // heads and the links are read only where count says an entry was inserted: they need no
  // clearing, and a small file then touches only the pages it uses. Each insertion reads its
  // bucket's heads before it writes them, though, and the first read of a page never written
  // maps the shared zero page, the write then a page of its own: two faults a page, where
  // writing the zeros first takes one (and a file of a few hundred bytes has hashes in
  // every one of its pages anyway).
  // A short source's buckets fit a table sized to it (see CompactBuckets); a source said to
  // be empty, or of unknown size, gets the wide tables.
  finder.compactBuckets = finder.expectedBytes != 0 && finder.expectedBytes <= kCompactBucketsLimit;
  if (finder.compactBuckets) {
    finder.compact.Allocate(finder.expectedBytes);
    finder.heads.reset();
    finder.count.reset();
  } else {
    finder.compact.Release();
    finder.heads = std::make_unique<uint32_t[]>(kHashBuckets);
    finder.count = std::make_unique<uint16_t[]>(kHashBuckets);
  }
  // Second links alone, with a walk at cur that examines only the chain's head, read no
  // single link: the fast strength's finder has no table for them.
  if (finder.KeepsSingleLinks()) {
    finder.link = std::make_unique_for_overwrite<uint16_t[]>(kWindowSize);
  } else {
    finder.link.reset();
  }
  finder.farLinks = std::make_unique_for_overwrite<uint16_t[]>(kWindowSize);
  std::fill(finder.window.begin() + (kWindowSize - kFilledTail), finder.window.end(), 0xFF);
  finder.filledEnd = 0;
  finder.FillAhead();
  finder.cur = 0;
  finder.lookaheadCount = 0;
  finder.writePos = 0;
  finder.lookaheadTarget = kMinLookahead;
  finder.skipThreshold = 0;
}

void MatchFinder::FillAhead() {
  const uint32_t end = std::min<uint32_t>(filledEnd + kFillStep, kWindowSize - kFilledTail);
  std::fill(window.begin() + filledEnd, window.begin() + end, 0xFF);
  filledEnd = end == kWindowSize - kFilledTail ? kAllFilled : end;
}

void MatchFinder::WidenBuckets() {
  heads = std::make_unique<uint32_t[]>(kHashBuckets);
  count = std::make_unique<uint16_t[]>(kHashBuckets);
  for (uint32_t i = 0; i < compact.Size(); ++i) {
    const CompactBucket& bucket = compact.slots[i];
    if (bucket.key == 0) continue;
    heads[bucket.key - 1u] = bucket.heads;
    count[bucket.key - 1u] = bucket.count;
  }
  compact.Release();
  compactBuckets = false;
}

void FreeMatchFinder(MatchFinder& finder) {
  finder.heads.reset();
  finder.count.reset();
  finder.compact.Release();
  finder.compactBuckets = false;
  finder.link.reset();
  finder.farLinks.reset();
}

namespace {

// Sixteen bytes, and the equality of two such blocks as sixteen bits, bit i for byte i.
#if defined(__SSE2__)
using Block = __m128i;
Block LoadBlock(const uint8_t* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }
uint32_t EqualBits(Block a, Block b) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}
#else
struct Block {
  std::array<uint8_t, 16> bytes;
};
Block LoadBlock(const uint8_t* bytes) {
  Block block;
  std::memcpy(block.bytes.data(), bytes, 16);
  return block;
}
uint32_t EqualBits(const Block& a, const Block& b) {
  uint32_t bits = 0;
  for (uint32_t i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(a.bytes[i] == b.bytes[i]) << i;
  return bits;
}
#endif

// Walks n >= 1 candidates of a chain from mark t, in chain order, calling
// examine(mark, left) with left counting the candidate itself, until it returns true. Each
// stretch of kFarLinkDistance candidates loads the far link of its first as it begins and
// follows the single links between; only entries the walk goes on past are read, so every
// entry read is one the bucket's count covers. A whole stretch with more to follow needs no
// test of the count between its candidates. stretch(mark, left) examines such a stretch
// (and returns true when the walk is over); it is told nothing else, so that it can choose
// its own way of testing once for the whole stretch.
// Walks n >= 1 candidates of a chain from mark t by single links, calling examine(mark,
// left) until it returns true.
template <typename Examine>
inline void WalkLinks(const uint16_t* links, uint32_t t, uint32_t n, Examine&& examine) {
  for (;;) {
    if (examine(t, n) || --n == 0) return;
    t = links[t];
  }
}

// Walks n >= 1 candidates of a chain whose first two are at marks a and b (b meaningful
// only when n >= 2) in chain order. The candidates at even places follow one another by
// second links, and so do those at odd places: the two chains' loads are in flight
// together. Every candidate's second link is loaded as it is examined, without asking
// whether the walk goes that far: it was written when the candidate was inserted, and what
// it names is used only if the walk does.
//
// The walk has two phases, each a loop of its own, so that no candidate asks which one it is
// in: first(mark, left) examines candidates until it returns kWalkDone, or kWalkSwitch to
// have the rest examined by both(mark, left), which returns true when the walk is over.
enum class WalkStep { kGoOn, kWalkDone, kWalkSwitch };

template <typename First, typename Both>
inline void WalkTwoChains(const uint16_t* seconds, uint32_t a, uint32_t b, uint32_t n, First&& first,
                          Both&& both) {
  // x is examined now, y next, and the second link of x is the one after y.
  uint32_t x = a;
  uint32_t y = b;
  // Two candidates a round, so that the chains need not change places between them.
  for (;;) {
    const uint32_t afterX = seconds[x];
    WalkStep step = first(x, n);
    if (step == WalkStep::kWalkDone || --n == 0) return;
    if (step == WalkStep::kWalkSwitch) {
      x = y;
      y = afterX;
      break;
    }
    const uint32_t afterY = seconds[y];
    step = first(y, n);
    if (step == WalkStep::kWalkDone || --n == 0) return;
    x = afterX;
    y = afterY;
    if (step == WalkStep::kWalkSwitch) break;
  }
  for (;;) {
    const uint32_t after = seconds[x];
    if (both(x, n) || --n == 0) return;
    x = y;
    y = after;
  }
}

template <typename Stretch, typename Examine>
inline void WalkChain(const uint16_t* links, const uint16_t* fars, uint32_t t, uint32_t n,
                      Stretch&& stretch, Examine&& examine) {
  while (n > kFarLinkDistance) {
    const uint32_t far = fars[t];
    if (stretch(t, n)) return;
    t = far;
    n -= kFarLinkDistance;
  }
  WalkLinks(links, t, n, examine);
}

// The candidates of one stretch: examine(mark, left) for kFarLinkDistance of them from
// mark t, following the single links, until it returns true.
template <typename Examine>
inline bool WalkStretch(const uint16_t* links, uint32_t t, uint32_t n, Examine&& examine) {
#pragma GCC unroll 16
  for (uint32_t k = 1; k < kFarLinkDistance; ++k) {
    if (examine(t, n - k + 1)) return true;
    t = links[t];
  }
  return examine(t, n - kFarLinkDistance + 1);
}

}  // namespace

// The searches keep what every candidate is compared with in locals while they walk: a
// member written inside the loop would be read back after every load from the tables.
//
// The look-ahead search's test. With best length L, the equality bits of the block from
// the byte before the candidate (bit 0 that byte, bit i + 1 byte i) and, from L = 15 on, of
// the block ending at byte L (bit 16 + j byte L - 15 + j) must hold every bit of `must`
// (bytes 0..L-1, and byte L when no tie can count) and at least one bit of `either`
// (byte L or the byte before while a tie can count, else byte L). Whatever the exact
// examination would reject for those bytes it rejects too, so only the few candidates that
// change a result, or differ somewhere past the compared bytes, reach it. While L < 15 only
// the first block is compared; the halves of must and either that it can tell, with
// either's whole when its byte L lies in the second block, make the looser test that a
// stretch begun with that way of testing keeps when L grows past it: the exact examination
// decides by itself.
struct AheadTest {
  uint32_t must;
  uint32_t either;
  uint32_t firstMust;
  uint32_t firstEither;
  uint32_t tailOffset;  // from the candidate's byte 0 to its second block
  Block tail;
};

void MatchFinder::SearchAhead() {
  const uint16_t q = WindowAdd(cur, 1);
  const uint16_t h = Hash3(q);
  aheadLen = 0;
  uint16_t bucketCount;
  uint32_t bucketHeads;
  if (!compactBuckets) {
    bucketCount = count[h];
    if (bucketCount <= skipThreshold) return;
    bucketHeads = heads[h];
  } else {
    const CompactBucket* bucket = compact.Find(h);
    bucketCount = bucket != nullptr ? bucket->count : 0;
    if (bucketCount <= skipThreshold) return;
    bucketHeads = bucket->heads;
  }
  const auto head = static_cast<uint16_t>(bucketHeads);

  const uint32_t ageBase = static_cast<uint32_t>(bucketCount) + 1;
  const uint32_t n = std::min<uint32_t>(bucketCount, aheadSearchDepth);
  const uint16_t m = static_cast<uint16_t>(lookaheadCount - 1);
  maxLen = m;
  hereLen2 = aheadLen2 = aheadAge = aheadAge2 = 0;
  const uint8_t* const w = window.data();
  const uint8_t* const s = w + q;

  // The two lengths every candidate is compared with stay in locals; the rest is stored
  // only when a candidate changes it.
  uint16_t bestLen = 0;
  uint16_t hLen = 0;

  // The byte before q and the fifteen from q; with q = 0, cur is the window's last position
  // and the bytes from q are read through the mirror.
  const Block lead = LoadBlock(w + cur);
  const auto testFor = [s](uint32_t len, bool tiesCount) {
    const bool second = len >= 15;
    const uint32_t lBit = second ? 31u : len + 1u;
    const uint32_t must = (second ? (0xFFFEu | 0x7FFF'0000u) : ((2u << len) - 2u)) |
                          (tiesCount ? 0 : 1u << lBit);
    const uint32_t either = (1u << lBit) | (tiesCount ? 1u : 0);
    const uint32_t tailOffset = second ? len - 15u : 0;
    return AheadTest{must,      either, must & 0xFFFFu, second ? ~0u : either,
                     tailOffset, LoadBlock(s + tailOffset)};
  };
  // Before anything is found, only candidates whose byte 0 agrees are measured.
  AheadTest test{0x2, ~0u, 0x2, ~0u, 0, lead};

  // The exact examination of the candidate at mark t with left counting it, given the
  // equality bits of its first block (bit 0 the byte before it, bit i + 1 its byte i). It
  // runs for few candidates, so it stays out of the walk's loop, and the test it changes
  // stays in registers there. The bits answer every byte question up to byte 14, so a
  // length that ends inside the first block needs no bytes read again.
  enum class Outcome { kUnchanged, kChanged, kDone };
  const auto measure = [&, w, s, m, q, ageBase](uint32_t t, uint32_t left, uint32_t agree)
      __attribute__((noinline)) {
    const uint32_t c = PositionOf(t);
    const bool before = (agree & 1u) != 0;  // the byte before agrees: a tie may extend
    // Byte 0 must agree, and from the first match on byte 1 too (the hash then makes
    // bytes 0 and 2 decide it); the rest the length counts.
    if ((agree & 2u) == 0 || (bestLen != 0 && (agree & 4u) == 0)) return Outcome::kUnchanged;
    // A tie that cannot extend backwards changes nothing.
    if (hLen != bestLen + 1u && !before) {
      const bool nextAgrees =
          bestLen < 15 ? ((agree >> (bestLen + 1u)) & 1u) != 0 : s[bestLen] == w[c + bestLen];
      if (!nextAgrees) return Outcome::kUnchanged;
    }
    // The distance less one; for c = q the subtraction wraps and only m limits.
    const uint32_t limit = std::min<uint32_t>(m, WindowSub(q, c) - 1u);
    // The first byte from 2 on that differs, as far as the first block shows it.
    const uint32_t differ = ~(agree >> 1) & 0x7FFCu;
    uint32_t length;
    if (differ != 0) {
      length = std::max<uint32_t>(2, std::min<uint32_t>(static_cast<uint32_t>(std::countr_zero(differ)), limit));
    } else if (limit <= 15) {
      length = std::max<uint32_t>(2, limit);
    } else {
      length = EqualPrefix(s, w + c, 15, limit);
    }
    const auto len = static_cast<uint16_t>(length);
    if (len > bestLen) {
      aheadLen2 = bestLen;
      aheadPos2 = aheadPos;
      aheadAge2 = aheadAge;
      bestLen = len;
      aheadPos = static_cast<uint16_t>(c);
      aheadAge = static_cast<uint16_t>(ageBase - left);
      // The byte before the candidate matches the byte before q: the same string one
      // position earlier is a match at cur one byte longer.
      if (len > 2 && before) {
        hereLen2 = hLen;
        herePos2 = herePos;
        hLen = static_cast<uint16_t>(len + 1);
        herePos = static_cast<uint16_t>(t);
        // No later candidate is longer than the look-ahead allows, and a tie at that
        // length changes nothing once the match at cur is one longer: the walk is done.
        if (len == m) return Outcome::kDone;
      }
      return Outcome::kChanged;
    }
    // A tie keeps the nearer candidate as the best at q but may still extend backwards.
    if (len != bestLen || len + 1 == hLen || !before) return Outcome::kUnchanged;
    hereLen2 = hLen;
    herePos2 = herePos;
    hLen = static_cast<uint16_t>(len + 1);
    herePos = static_cast<uint16_t>(t);
    return len == m ? Outcome::kDone : Outcome::kChanged;
  };
  // After a candidate passed the test: true when the walk is over.
  const auto passed = [&](uint32_t t, uint32_t left, uint32_t agree) {
    const Outcome outcome = measure(t, left, agree & 0xFFFFu);
    if (outcome == Outcome::kChanged) test = testFor(bestLen, hLen != bestLen + 1u);
    return outcome == Outcome::kDone;
  };
  // The test with both blocks, and with the first alone (see AheadTest).
  const auto examineBoth = [&](uint32_t t, uint32_t left) {
    const uint32_t agree = EqualBits(LoadBlock(w + t), lead) |
                           EqualBits(LoadBlock(w + t + 1 + test.tailOffset), test.tail) << 16;
    if ((agree & test.must) != test.must || (agree & test.either) == 0) [[likely]] return false;
    return passed(t, left, agree);
  };
  const auto examineFirst = [&](uint32_t t, uint32_t left) {
    const uint32_t agree = EqualBits(LoadBlock(w + t), lead);
    if ((agree & test.firstMust) != test.firstMust || (agree & test.firstEither) == 0) [[likely]] {
      return false;
    }
    return passed(t, left, agree);
  };
  const uint16_t* const links = link.get();
  if (farLinked) {
    WalkChain(
        links, farLinks.get(), head, n,
        [&](uint32_t t, uint32_t left) {
          return test.must <= 0xFFFFu ? WalkStretch(links, t, left, examineFirst)
                                      : WalkStretch(links, t, left, examineBoth);
        },
        examineBoth);
  } else if (secondLinked) {
    // A best length once past the first block stays past it: from then on the walk tests
    // both blocks.
    WalkTwoChains(
        farLinks.get(), head, static_cast<uint16_t>(bucketHeads >> 16), n,
        [&](uint32_t t, uint32_t left) {
          const uint32_t agree = EqualBits(LoadBlock(w + t), lead);
          if ((agree & test.firstMust) != test.firstMust || (agree & test.firstEither) == 0) [[likely]] {
            return WalkStep::kGoOn;
          }
          if (passed(t, left, agree)) return WalkStep::kWalkDone;
          return test.must <= 0xFFFFu ? WalkStep::kGoOn : WalkStep::kWalkSwitch;
        },
        examineBoth);
  } else {
    WalkLinks(links, head, n, [&](uint32_t t, uint32_t left) {
      return test.must <= 0xFFFFu ? examineFirst(t, left) : examineBoth(t, left);
    });
  }
  aheadLen = bestLen;
  hereLen = hLen;
}

void MatchFinder::SearchHere() {
  const uint16_t h = Hash3(cur);
  int32_t n;
  uint32_t t;  // the head's mark, when the walk starts there
  if (!compactBuckets) {
    n = count[h];
    if (n <= skipThreshold) return;
    t = herePos == kNoPosition ? static_cast<uint16_t>(heads[h]) : 0;
  } else {
    const CompactBucket* bucket = compact.Find(h);
    n = bucket != nullptr ? bucket->count : 0;
    if (n <= skipThreshold) return;
    t = static_cast<uint16_t>(bucket->heads);
  }
  n = std::min<int32_t>(n, curSearchDepth);
  if (herePos != kNoPosition) {
    n -= stepsDone;
    if (n <= 0) return;
    t = MarkOf(herePos);  // resume at the candidate already known; it is examined again
  }
  const uint16_t m = maxLen;
  uint16_t k = checkOffset;
  uint16_t hLen = hereLen, hPos = herePos, hLen2 = hereLen2, hPos2 = herePos2;
  const uint8_t* const w = window.data();
  const auto examine = [&](uint32_t mark, uint32_t) {
    // The candidate's bytes are read from its mark on: through the mirror its byte 0 is
    // mark + 1 even at the window's end.
    if (w[mark + 1 + k] != w[cur + k] || w[mark + 1] != w[cur]) [[likely]] return false;
    const uint16_t c = PositionOf(mark);
    const uint16_t len = CandidateLength(cur, c, k, m);
    if (len != 0 && len > hLen) {
      hLen2 = hLen;
      hPos2 = hPos;
      hLen = len;
      hPos = c;
      if (len >= m) return true;
      k = len;
    }
    return false;
  };
  const uint16_t* const links = link.get();
  if (farLinked) {
    WalkChain(
        links, farLinks.get(), t, static_cast<uint32_t>(n),
        [&](uint32_t mark, uint32_t left) { return WalkStretch(links, mark, left, examine); },
        examine);
  } else {
    WalkLinks(links, t, static_cast<uint32_t>(n), examine);
  }
  hereLen = hLen;
  herePos = hPos;
  hereLen2 = hLen2;
  herePos2 = hPos2;
  checkOffset = k;
}

}  // namespace kavsol
