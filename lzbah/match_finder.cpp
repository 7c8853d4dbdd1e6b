// The match finder's searches and its life cycle.
#include "lzbah/match_finder.h"

#include <algorithm>

namespace kavsol {

void InitMatchFinder(MatchFinder& finder) {
  // head and link are read only where count says an entry was inserted: they need no
  // clearing, and a small file then touches only the pages it uses.
  finder.head = std::make_unique_for_overwrite<uint16_t[]>(kHashBuckets);
  finder.headLink = std::make_unique_for_overwrite<uint16_t[]>(kHashBuckets);
  finder.count = std::make_unique<uint16_t[]>(kHashBuckets);
  finder.link = std::make_unique_for_overwrite<uint16_t[]>(kWindowSize);
  finder.olderLinks = std::make_unique_for_overwrite<uint16_t[]>(kWindowSize);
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

void FreeMatchFinder(MatchFinder& finder) {
  finder.head.reset();
  finder.headLink.reset();
  finder.count.reset();
  finder.link.reset();
  finder.olderLinks.reset();
}

// The searches keep what every candidate is compared with in locals while they walk: a
// member written inside the loop would be read back after every load from the tables.
//
// Both walk a chain two candidates per load of the link tables: the links of the first of
// two give the second and the first of the next two. They are read only while the walk goes
// on past that candidate, so every entry read is one the bucket's count covers.
void MatchFinder::SearchAhead() {
  const uint16_t q = WindowAdd(cur, 1);
  const uint16_t h = Hash3(q);
  aheadLen = 0;
  const uint16_t bucketCount = count[h];
  if (bucketCount <= skipThreshold) return;

  const uint32_t ageBase = static_cast<uint32_t>(bucketCount) + 1;
  uint32_t n = std::min<uint32_t>(bucketCount, aheadSearchDepth);
  const uint16_t m = static_cast<uint16_t>(lookaheadCount - 1);
  maxLen = m;
  hereLen2 = aheadLen2 = aheadAge = aheadAge2 = 0;
  const uint8_t x = window[cur];
  const uint8_t* const w = window.data();
  const uint8_t* const s = w + q;

  // The two lengths every candidate is compared with stay in locals; the rest is stored
  // only when a candidate changes it.
  uint16_t bestLen = 0;
  uint16_t hLen = 0;

  // The candidate test. With best length L, a candidate changes a result only when its
  // bytes 0..L-1 all agree with those at q (byte 1 follows from bytes 0 and 2 through the
  // hash) and then either byte L agrees too (a longer match) or it is a tie that extends
  // backwards: the byte before it is x and the match at cur is not already L + 1 long. The
  // first test compares bytes 0..L-1, and byte L too when no tie can count, as words: the
  // first eight, and from L = 8 on also the four ending at byte L. The few candidates it
  // lets through are then measured exactly, so it only has to be loose enough.
  const uint64_t headWord = Load64(s);
  uint64_t headMust = 0xFF;
  uint32_t tailOffset = 0;
  uint32_t tailWord = 0;
  uint32_t tailMust = 0;
  bool tiesCount = true;
  const auto setTest = [&]() {
    tiesCount = hLen != bestLen + 1u;
    const uint32_t must = tiesCount ? bestLen : bestLen + 1u;  // leading bytes that must agree
    if (must <= 8) {
      headMust = must == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * must)) - 1u;
      tailMust = 0;
    } else {
      headMust = ~uint64_t{0};
      tailOffset = bestLen - 3u;
      tailWord = Load32(s + tailOffset);
      tailMust = tiesCount ? 0x00FF'FFFFu : 0xFFFF'FFFFu;
    }
  };

  // The exact examination of candidate c with n counting it; true ends the walk.
  const auto measure = [&](uint32_t c) -> bool {
    const uint16_t before = static_cast<uint16_t>(c != 0 ? c - 1 : kWindowSize - 1);
    // A tie that cannot extend backwards changes nothing.
    if (tiesCount && s[bestLen] != w[c + bestLen] && w[before] != x) return false;
    // The distance less one; for c = q the subtraction wraps and only m limits.
    const uint32_t limit = std::min<uint32_t>(m, WindowSub(q, c) - 1u);
    const auto len = static_cast<uint16_t>(EqualPrefix(s, w + c, 2, limit));
    if (len > bestLen) {
      aheadLen2 = bestLen;
      aheadPos2 = aheadPos;
      aheadAge2 = aheadAge;
      bestLen = len;
      aheadPos = static_cast<uint16_t>(c);
      aheadAge = static_cast<uint16_t>(ageBase - n);
      // The byte before the candidate matches the byte before q: the same string one
      // position earlier is a match at cur one byte longer.
      if (len > 2 && window[before] == x) {
        hereLen2 = hLen;
        herePos2 = herePos;
        hLen = static_cast<uint16_t>(len + 1);
        herePos = before;
        // No later candidate is longer than the look-ahead allows, and a tie at that
        // length changes nothing once the match at cur is one longer: the walk is done.
        if (len == m) return true;
      }
      setTest();
    } else if (len == bestLen && len + 1 != hLen) {
      // A tie keeps the nearer candidate as the best at q but may still extend backwards.
      if (window[before] == x) {
        hereLen2 = hLen;
        herePos2 = herePos;
        hLen = static_cast<uint16_t>(len + 1);
        herePos = before;
        if (len == m) return true;
        setTest();
      }
    }
    return false;
  };
  const auto examine = [&](uint32_t c) -> bool {
    const uint64_t headDiffer = (Load64(w + c) ^ headWord) & headMust;
    const uint32_t tailDiffer = (Load32(w + c + tailOffset) ^ tailWord) & tailMust;
    if ((headDiffer | tailDiffer) != 0) [[likely]] return false;
    return measure(c);
  };

  uint32_t c = head[h];
  for (;;) {
    const uint64_t next = n > 1 ? LinksOf(c) : 0;
    if (examine(c) || --n == 0) break;
    if (examine(static_cast<uint16_t>(next)) || --n == 0) break;
    c = static_cast<uint16_t>(next >> 16);
  }
  aheadLen = bestLen;
  hereLen = hLen;
}

void MatchFinder::SearchHere() {
  const uint16_t h = Hash3(cur);
  int32_t n = count[h];
  if (n <= skipThreshold) return;
  n = std::min<int32_t>(n, curSearchDepth);
  uint32_t c;
  if (herePos == kNoPosition) {
    c = head[h];
  } else {
    n -= stepsDone;
    if (n <= 0) return;
    c = herePos;  // resume at the candidate already known; it is examined again
  }
  const uint16_t m = maxLen;
  uint16_t k = checkOffset;
  uint16_t hLen = hereLen, hPos = herePos, hLen2 = hereLen2, hPos2 = herePos2;
  // Examines candidate c; true ends the walk.
  const auto examine = [&](uint32_t candidate) -> bool {
    const uint16_t len = CandidateLength(cur, static_cast<uint16_t>(candidate), k, m);
    if (len != 0 && len > hLen) {
      hLen2 = hLen;
      hPos2 = hPos;
      hLen = len;
      hPos = static_cast<uint16_t>(candidate);
      if (len >= m) return true;
      k = len;
    }
    return false;
  };
  for (;;) {
    const uint64_t next = n > 1 ? LinksOf(c) : 0;
    if (examine(c) || --n == 0) break;
    if (examine(static_cast<uint16_t>(next)) || --n == 0) break;
    c = static_cast<uint16_t>(next >> 16);
  }
  hereLen = hLen;
  herePos = hPos;
  hereLen2 = hLen2;
  herePos2 = hPos2;
  checkOffset = k;
}

}  // namespace kavsol
