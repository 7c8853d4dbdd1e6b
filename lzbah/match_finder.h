// The LZBAH match finder: the circular window, a hash-chain index over 3-byte strings, and
// the searches the parser runs at every coding step.
//
// Algorithm
//   Every coded position p is inserted, three positions behind the coding position, into the
//   chain of its hash h(p) of the bytes p, p + 1, p + 2: link[p] = head[h], head[h] = p
//   (in the tables a position is named by its mark, the position before it; see head).
//   Chains are never cleaned. Instead count[h] says how many leading entries of the chain are
//   still in the window: when the byte at a position is about to be overwritten, the count of
//   that position's bucket drops by one. A walk never goes past count[h] entries, so head[]
//   and link[] need no initialisation and neither insertion nor eviction walks a chain.
//
//   The hash is one-to-one in the middle byte for fixed outer bytes, so a candidate whose
//   bytes at offsets 0 and 2 agree with the search position agrees at offset 1 as well, and
//   no search needs to compare it. SearchHere first tests each candidate on a single check
//   byte (the byte just past the best length known) before its length is counted.
//
//   SearchAhead looks one byte ahead of the coding position and, on the way, extends every
//   best candidate one byte backwards to produce matches at the coding position itself;
//   SearchHere searches at the coding position, fresh or resuming a walk the previous step
//   began. Ties always go to the candidate met first: the most recent, nearest one.
//
// Optimizations
//   The depths of both walks are capped by the strength settings, and a bucket holding no
//   more than skipThreshold positions is not walked at all (rare strings are not worth the
//   search on data that compresses badly). The first kWindowMirror bytes of the window are
//   kept a second time behind its end, so that a string starting anywhere can be read for
//   as long as any look-ahead without wrapping, and candidate lengths are counted sixteen
//   bytes at a time.
//
//   A walk is bound by the latency of its loads from the link table, one after the other.
//   So each inserted position keeps not only the position before it in its chain but also
//   the one kFarLinkDistance before it (its far link), found at insertion by following the
//   links of the old head. The walk takes the far link of every kFarLinkDistance-th
//   candidate and the single links of the candidates between: the chain of far links
//   moves kFarLinkDistance candidates per load, and the short runs of single links hanging
//   off it are independent of one another, so the loads of several of them are in flight
//   together. (More tables of links would take 128 KB each; the process would then need
//   more memory than gzip.) The entries of a valid chain stay exact: a position's older
//   neighbours leave the window before it does, and no walk follows an entry beyond the
//   bucket's count.
//
//   The fast strength walks a dozen candidates, too few for far links to repay the loads
//   that build them. Its positions keep instead their second link, the position two places
//   before them in the chain, which is the link of the bucket's head at insertion: each
//   bucket keeps its head's link beside the head, so an insertion costs no more loads than
//   with single links. The walk then follows the candidates at even and at odd places as
//   two chains, both in flight at once, and as its search at the coding position examines
//   no more than the chain's head, it needs no single links at all.
//
//   Most candidates fail at once. With best length L, a candidate can change a result of
//   the look-ahead search only when its bytes 0..L-1 agree with the search position's and
//   either byte L does too or it is a tie that extends backwards (the byte before it agrees
//   with the byte before the search position). That search compares sixteen bytes from the
//   one before the candidate, and from L = 15 on also the sixteen ending at byte L, as two
//   blocks, and measures exactly only the candidates this test lets through. Naming a
//   position by its mark lets the first block be read from the mark with no test for the
//   window's start, and in most walks the best length stays below 15, so that a candidate
//   costs one link load, one block comparison and one branch.
//
//   A small source would touch every page of the wide heads and counts (96 KB) with its few
//   hundred hashes. When the source is expected to be short (kCompactBucketsLimit), the
//   buckets live instead in a table of the buckets in use sized to it (CompactBuckets), found
//   by a probe more per insertion and search: the same counts and heads, so every walk meets
//   the same candidates in the same order. Should the source turn out longer than said, the
//   buckets move to the wide tables before that table could fill. Every other source keeps
//   the wide tables, whose loops pay one test of the layout per append, advance and search.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lzbah/compact_buckets.h"
#include "lzbah/window.h"

namespace kavsol {

inline constexpr uint16_t kHashBuckets = 16384;
inline constexpr uint16_t kNoPosition = 0xFFFF;
inline constexpr uint16_t kMinLookahead = 260;
inline constexpr uint16_t kMaxLookahead = 1300;
// How many places down its chain a position's far link points.
inline constexpr uint32_t kFarLinkDistance = 4;
// Bytes of the window's start repeated behind its end: more than any offset read from a
// string start (at most the look-ahead) plus one 16-byte comparison.
inline constexpr uint16_t kWindowMirror = kMaxLookahead + 16;
// The window's 0xFF bytes are filled this many at a time, and this many at its end at once.
inline constexpr uint32_t kFillStep = 4096;
inline constexpr uint32_t kFilledTail = 64;
// filledEnd once the whole window is filled.
inline constexpr uint32_t kAllFilled = 0x20000;
// Sources expected to have at most this many bytes keep their buckets in CompactBuckets
// (8,192 slots, 64 KB, at most). Measured on text, the fresh pages it spares repay its
// probes up to about 4 KB; from 6 KB on they cost more than they spare.
inline constexpr uint32_t kCompactBucketsLimit = 3072;

struct MatchFinder {
  // Positions 0..kWindowSize-1, then the mirror of the first kWindowMirror of them. Written
  // only through Store.
  std::array<uint8_t, kWindowSize + kWindowMirror> window;
  uint16_t cur = 0;             // next position to code
  uint16_t lookaheadCount = 0;  // bytes stored at cur, cur + 1, ... not yet coded
  uint16_t writePos = 0;        // cur + lookaheadCount: where the next byte goes
  uint16_t lookaheadTarget = kMinLookahead;
  // The window is 0xFF before anything is stored, but the bytes are filled only as storing
  // comes near them: every byte below filledEnd, and the last kFilledTail bytes of the window
  // with the mirror, hold what was stored or 0xFF. Nothing that decides anything reads
  // further than three bytes past writePos, or one byte before position 0 (the 16-byte
  // comparisons mask what they load past their limit), so a small file never touches the
  // rest.
  uint32_t filledEnd = 0;

  // The chains. An inserted position p is named in them by its mark, the position just
  // before it (kWindowSize - 1 for p = 0; see MarkOf): a search reads a candidate's bytes
  // from the one before it on, and through the mirror its mark + 1 is p even at the end.
  // kHashBuckets: the mark of the most recent position per hash in the low half, and in the
  // high half the link of that head, the mark inserted before it: an insertion reaches the
  // link of its link, and a walk its second candidate, with no load from the link table.
  // The two are read and written together, so they share one entry.
  std::unique_ptr<uint32_t[]> heads;
  std::unique_ptr<uint16_t[]> count;  // kHashBuckets: valid leading entries per chain
  // In their place for a short source (heads and count then not allocated): see the essay.
  CompactBuckets compact;
  bool compactBuckets = false;
  // The bytes the source is expected to bring, 0 when unknown: set before InitMatchFinder,
  // it chooses the buckets' layout and nothing else.
  uint32_t expectedBytes = 0;
  // kWindowSize each, by mark: the mark of the position inserted before under the same
  // hash, and in farLinks the mark of the one kFarLinkDistance places before in that chain
  // (or, with second links, two places before). A link is written for every inserted
  // position unless second links stand in for them, and link is then not allocated at all;
  // a far link only when the chain then had kFarLinkDistance - 1 older entries, and it is
  // meaningful only when it had kFarLinkDistance.
  std::unique_ptr<uint16_t[]> link;
  std::unique_ptr<uint16_t[]> farLinks;
  // Whether insertions keep the far links (and the buckets' head links they start from) and
  // the walks take them. They pay for walks of hundreds of candidates; a walk of a dozen
  // saves less by them than its insertions spend on the loads that build them.
  bool farLinked = true;
  // Without far links: whether insertions keep, in farLinks, the link of each new entry's
  // link instead, which is the bucket's head link and costs no load from the link table.
  // The look-ahead walk then follows two chains at once, the candidates at even and at odd
  // places, each hop skipping one: half the dependent loads of a walk by single links.
  // When the walk at cur examines at most one candidate, its head, nothing reads a single
  // link, and they are not kept: the tables in use stay as large as with single links.
  bool secondLinked = false;

  uint16_t skipThreshold = 0;
  bool hashing = true;

  // Walk depths, from the strength settings, set before InitMatchFinder.
  uint16_t curSearchDepth = 200;
  uint16_t aheadSearchDepth = 400;

  // Search inputs and results.
  uint16_t aheadLen = 0, aheadPos = 0, aheadAge = 0;
  uint16_t aheadLen2 = 0, aheadPos2 = 0, aheadAge2 = 0;
  uint16_t hereLen = 0, herePos = 0;
  uint16_t hereLen2 = 0, herePos2 = 0;
  uint16_t checkOffset = 0;
  uint16_t maxLen = 0;
  uint16_t stepsDone = 0;

  void Store(uint16_t p, uint8_t b) {
    window[p] = b;
    if (p < kWindowMirror) window[p + kWindowSize] = b;
  }

  // The byte k (at most kWindowMirror) positions after p.
  uint8_t At(uint16_t p, uint32_t k) const { return window[p + k]; }

  // The mark of position p in the chains, and the position of a mark.
  static uint16_t MarkOf(uint32_t p) { return static_cast<uint16_t>(p != 0 ? p - 1 : kWindowSize - 1); }
  static uint16_t PositionOf(uint32_t mark) { return WindowAdd(mark, 1); }
  // Bucket h's count and its heads entry, in either layout.
  uint16_t CountOf(uint16_t h) const {
    if (!compactBuckets) return count[h];
    const CompactBucket* bucket = compact.Find(h);
    return bucket != nullptr ? bucket->count : 0;
  }
  uint32_t HeadsOf(uint16_t h) const {
    if (!compactBuckets) return heads[h];
    const CompactBucket* bucket = compact.Find(h);
    return bucket != nullptr ? bucket->heads : 0;
  }
  // The marks of the two most recent positions under hash h.
  uint16_t HeadOf(uint16_t h) const { return static_cast<uint16_t>(HeadsOf(h)); }
  uint16_t HeadLinkOf(uint16_t h) const { return static_cast<uint16_t>(HeadsOf(h) >> 16); }
  // The most recent position under hash h, and the one inserted before p under its hash
  // (only where single links are kept): meaningful only where the bucket's count covers
  // them.
  uint16_t ChainHead(uint16_t h) const { return PositionOf(HeadOf(h)); }
  uint16_t ChainNext(uint16_t p) const { return PositionOf(link[MarkOf(p)]); }

  // Eight bytes as one number, the first byte the lowest.
  static uint64_t Load64(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }
  // Four bytes as one number, the first byte the lowest.
  static uint32_t Load32(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
  }

  // The hash of the three bytes b0, b1, b2 of a string.
  static uint16_t HashOf(uint32_t b0, uint32_t b1, uint32_t b2) {
    return static_cast<uint16_t>(((b2 << 8) ^ (b1 << 4) ^ b0) & 0x3FFF);
  }
  uint16_t Hash3(uint16_t p) const { return HashOf(window[p], At(p, 1), At(p, 2)); }

  // Stores b at writePos. The position after it holds the oldest bytes of the window, which
  // the next store overwrites, so its bucket loses one entry now (an unrelated bucket when
  // that position was never inserted: that only shortens later walks).
  void AppendByte(uint8_t b) { AppendBytes(&b, 1); }

  // AppendByte for each of bytes[0..n-1], in stretches that do not wrap. The loop keeps its
  // state in locals: a byte store may alias any member, which would otherwise be read again
  // after every store. The strings hashed are those at writePos + 1, + 2, ...: each shares
  // two bytes with the one before, and the stores (at writePos and its mirror) never reach
  // those bytes, so they are carried over and one byte is read per string. The string at
  // kWindowSize is read through the mirror: it is the string at 0.
  void AppendBytes(const uint8_t* bytes, uint32_t n) {
    if (n == 0) return;
    if (compactBuckets) {
      AppendStretches<true>(bytes, n);
    } else {
      AppendStretches<false>(bytes, n);
    }
  }

  // AppendBytes with the buckets in CompactBuckets or in the wide tables.
  template <bool kCompact>
  void AppendStretches(const uint8_t* bytes, uint32_t n) {
    uint32_t p = writePos;
    while (p + n + 4u > filledEnd) FillAhead();
    uint8_t* const w = window.data();
    uint16_t* const counts = count.get();
    uint32_t lastHash = kHashBuckets;  // none yet
    CompactBucket* lastBucket = nullptr;
    uint32_t b1 = w[p + 1];
    uint32_t b2 = w[p + 2];
    uint32_t left = n;
    while (left > 0) {
      const uint32_t end = std::min<uint32_t>(p + left, kWindowSize);
      left -= end - p;
      for (; p < end; ++p) {
        const uint8_t b = *bytes++;
        w[p] = b;
        if (p < kWindowMirror) w[p + kWindowSize] = b;
        const uint32_t b3 = w[p + 3];
        if constexpr (kCompact) {
          // A bucket never added counts 0 and stays so. Until the window first wraps, every
          // string leaving is one of bytes never stored, the same bucket each time: the
          // last one found is kept (no bucket is added while bytes are appended).
          const uint16_t h = HashOf(b1, b2, b3);
          if (h != lastHash) {
            lastHash = h;
            lastBucket = compact.Find(h);
          }
          if (lastBucket != nullptr) {
            lastBucket->count = static_cast<uint16_t>(lastBucket->count - (lastBucket->count != 0 ? 1 : 0));
          }
        } else {
          uint16_t& c = counts[HashOf(b1, b2, b3)];
          c = static_cast<uint16_t>(c - (c != 0 ? 1 : 0));
        }
        b1 = b2;
        b2 = b3;
      }
      if (p == kWindowSize) p = 0;
    }
    writePos = static_cast<uint16_t>(p);
    lookaheadCount = static_cast<uint16_t>(lookaheadCount + n);
  }

  // Codes n >= 1 bytes: the coding position moves on, and while hashing the n positions
  // from three behind the old one are inserted, in stretches whose marks do not wrap. The
  // string at a position starts one byte after its mark (through the mirror at the end), and
  // consecutive strings share two bytes, carried from one to the next.
  void Advance(uint16_t n) {
    const uint16_t oldCur = cur;
    lookaheadCount = static_cast<uint16_t>(lookaheadCount - n);
    cur = WindowAdd(cur, n);
    if (!hashing) return;
    const uint32_t first = MarkOf(WindowSub(oldCur, 3));
    if (compactBuckets) {
      // Each insertion adds at most one bucket.
      if (compact.used + n > compact.room) {
        WidenBuckets();
      } else {
        InsertInto<true>(first, n);
        return;
      }
    }
    InsertInto<false>(first, n);
  }

  // The insertion loop for the links in use, with the buckets in either layout.
  template <bool kCompact>
  void InsertInto(uint32_t first, uint16_t n) {
    if (farLinked) {
      Insert<Links::kFar, kCompact>(first, n);
    } else if (!secondLinked) {
      Insert<Links::kSingle, kCompact>(first, n);
    } else if (KeepsSingleLinks()) {
      Insert<Links::kSingleAndSecond, kCompact>(first, n);
    } else {
      // The walk at cur examines at most its head: no walk reads a single link.
      Insert<Links::kSecond, kCompact>(first, n);
    }
  }

  // Moves the buckets from CompactBuckets to the wide tables, for good.
  void WidenBuckets();

  // Whether any walk of these settings reads a single link: all but second links with a walk
  // at cur that examines no more than the chain's head.
  bool KeepsSingleLinks() const { return farLinked || !secondLinked || curSearchDepth > 1; }

  // Which links an insertion keeps: single links, with far links or with second links, or
  // second links alone.
  enum class Links { kSingle, kFar, kSingleAndSecond, kSecond };

  // Inserts the n positions whose marks start at t, one loop for each kind of links and each
  // layout of the buckets.
  template <Links kinds, bool kCompact>
  void Insert(uint32_t t, uint32_t n) {
    const uint8_t* const w = window.data();
    uint32_t* const bucketHeads = heads.get();
    uint16_t* const links = link.get();
    uint16_t* const fars = farLinks.get();
    uint16_t* const counts = count.get();
    uint32_t left = n;
    while (left > 0) {
      const uint32_t end = std::min<uint32_t>(t + left, kWindowSize);
      left -= end - t;
      uint32_t b0 = w[t + 1];
      uint32_t b1 = w[t + 2];
      for (; t < end; ++t) {
        const uint32_t b2 = w[t + 3];
        const uint16_t h = HashOf(b0, b1, b2);
        uint32_t* headsEntry;
        uint16_t* countEntry;
        if constexpr (kCompact) {
          CompactBucket& bucket = compact.Take(h);
          headsEntry = &bucket.heads;
          countEntry = &bucket.count;
        } else {
          headsEntry = bucketHeads + h;
          countEntry = counts + h;
        }
        // Links are followed only while the bucket still counts the entry they start from:
        // past that it may never have been written. The bucket's head link is the head's
        // link wherever that count allows a walk, so the far walk starts one link down.
        const uint32_t old = *headsEntry;
        const auto before = static_cast<uint16_t>(old);
        if constexpr (kinds != Links::kSecond) links[t] = before;
        if constexpr (kinds == Links::kFar) {
          if (*countEntry >= kFarLinkDistance - 1) {
            uint32_t farther = old >> 16;
            for (uint32_t k = 2; k < kFarLinkDistance; ++k) farther = links[farther];
            fars[t] = static_cast<uint16_t>(farther);
          }
        } else if constexpr (kinds != Links::kSingle) {
          // Copied even where the bucket holds no entry yet: a walk reads it only where the
          // count covers the entries it names.
          fars[t] = static_cast<uint16_t>(old >> 16);
        }
        *headsEntry = t | static_cast<uint32_t>(before) << 16;
        ++*countEntry;
        b0 = b1;
        b1 = b2;
      }
      if (t == kWindowSize) t = 0;
    }
  }

  // 1 plus the bytes after cur equal to window[cur], at most lookaheadCount in all. The
  // look-ahead is read through the mirror.
  uint16_t RunLength() const {
    if (lookaheadCount <= 1) return 1;
    const uint8_t* const a = window.data() + cur;
    // Most steps start no run: one byte says so before any block is compared.
    if (a[1] != a[0]) return 1;
    return static_cast<uint16_t>(EqualPrefix(a + 1, a, 1, lookaheadCount - 1u) + 1u);
  }

  // Leading bytes equal at src and at cur, at most n, stopping where the source reaches cur
  // (at the distance).
  uint16_t CompareRepeat(uint16_t src, uint16_t n) const {
    const uint32_t limit = std::min<uint32_t>(n, WindowSub(cur, src));
    return static_cast<uint16_t>(EqualPrefix(window.data() + cur, window.data() + src, 0, limit));
  }

  // Every match or run length moves the look-ahead target: down by one for a token shorter
  // than the target, up by 100 otherwise.
  void AdjustLookahead(uint16_t len) {
    if (lookaheadTarget > len) {
      if (lookaheadTarget > kMinLookahead) --lookaheadTarget;
    } else {
      lookaheadTarget = static_cast<uint16_t>(lookaheadTarget + 100);
      if (lookaheadTarget > kMaxLookahead) lookaheadTarget = kMaxLookahead;
    }
  }

  // Length of candidate c for search position s, or 0 when it does not qualify: the bytes at
  // offsets k and 0 must agree; the length then counts from 2 up to at most m and stops
  // before the source would run into s (at the distance less one).
  uint16_t CandidateLength(uint16_t s, uint16_t c, uint16_t k, uint16_t m) const {
    const uint8_t* const w = window.data();
    if (w[c + k] != w[s + k] || w[c] != w[s]) return 0;
    // The distance less one; for c = s the subtraction wraps and only m limits.
    const uint32_t limit = std::min<uint32_t>(m, WindowSub(s, c) - 1u);
    return static_cast<uint16_t>(EqualPrefix(w + s, w + c, 2, limit));
  }

  // The first i from `from` up to `limit` with a[i] != b[i], or `limit` (`from` when that is
  // not below it). Both strings start in the window and are read for at most kMaxLookahead
  // bytes, so even a 16-byte block that reaches past the limit stays inside the mirror.
  static uint32_t EqualPrefix(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
    uint32_t len = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time. The bits of a block from the limit on are replaced by one
    // stop bit, so bytes that were never stored decide nothing.
    while (len < limit) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + len));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + len));
      uint32_t differ = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
      const uint32_t left = limit - len;
      if (left < 16) differ = (differ & ((1u << left) - 1u)) | (1u << left);
      if (differ != 0) return len + static_cast<uint32_t>(std::countr_zero(differ));
      len += 16;
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
      while (len + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y) return len + static_cast<uint32_t>(std::countr_zero(x ^ y)) / 8;
        len += 8;
      }
    }
    while (len < limit && a[len] == b[len]) ++len;
#endif
    return len;
  }

  void SearchAhead();
  void SearchHere();
  // Fills the next part of the window with 0xFF (see filledEnd).
  void FillAhead();
};

// Allocates the tables the finder's walk settings (depths and kinds of links) need, and starts
// an empty window of 0xFF bytes. The settings are set first and kept while it is in use.
void InitMatchFinder(MatchFinder& finder);
void FreeMatchFinder(MatchFinder& finder);

}  // namespace kavsol
