// The match finder's searches and its life cycle.
#include "lzbah/match_finder.h"

#include <algorithm>

namespace kavsol {

void InitMatchFinder(MatchFinder& finder) {
  // head and link are read only where count says an entry was inserted: they need no
  // clearing, and a small file then touches only the pages it uses.
  finder.head = std::make_unique_for_overwrite<uint16_t[]>(kHashBuckets);
  finder.count = std::make_unique<uint16_t[]>(kHashBuckets);
  finder.link = std::make_unique_for_overwrite<uint16_t[]>(kWindowSize);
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
  finder.count.reset();
  finder.link.reset();
}

// The searches keep what every candidate is compared with in locals while they walk: a
// member written inside the loop would be read back after every load from the tables.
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
  const uint16_t* const links = link.get();

  // The two lengths every candidate is compared with stay in locals; the rest is stored
  // only when a candidate changes it.
  uint16_t bestLen = 0;
  uint16_t hLen = 0;
  uint16_t k = 0;
  uint16_t c = head[h];
  while (n > 0) {
    const uint16_t len = CandidateLength(q, c, k, m);
    if (len != 0) {
      if (len > bestLen) {
        aheadLen2 = bestLen;
        aheadPos2 = aheadPos;
        aheadAge2 = aheadAge;
        bestLen = len;
        aheadPos = c;
        aheadAge = static_cast<uint16_t>(ageBase - n);
        k = static_cast<uint16_t>(len - 1);
        // The byte before the candidate matches the byte before q: the same string one
        // position earlier is a match at cur one byte longer.
        const uint16_t before = WindowSub(c, 1);
        if (len > 2 && window[before] == x) {
          hereLen2 = hLen;
          herePos2 = herePos;
          hLen = static_cast<uint16_t>(len + 1);
          herePos = before;
          // No later candidate is longer than the look-ahead allows, and a tie at that
          // length changes nothing once the match at cur is one longer: the walk is done.
          if (len == m) break;
        }
      } else if (len == bestLen && len + 1 != hLen) {
        // A tie keeps the nearer candidate as the best at q but may still extend backwards.
        const uint16_t before = WindowSub(c, 1);
        if (window[before] == x) {
          hereLen2 = hLen;
          herePos2 = herePos;
          hLen = static_cast<uint16_t>(len + 1);
          herePos = before;
          if (len == m) break;
        }
      }
    }
    --n;
    if (n == 0) break;
    c = links[c];
  }
  aheadLen = bestLen;
  hereLen = hLen;
}

void MatchFinder::SearchHere() {
  const uint16_t h = Hash3(cur);
  int32_t n = count[h];
  if (n <= skipThreshold) return;
  n = std::min<int32_t>(n, curSearchDepth);
  uint16_t c;
  if (herePos == kNoPosition) {
    c = head[h];
  } else {
    n -= stepsDone;
    if (n <= 0) return;
    c = herePos;  // resume at the candidate already known; it is examined again
  }
  const uint16_t* const links = link.get();
  const uint16_t m = maxLen;
  uint16_t k = checkOffset;
  uint16_t hLen = hereLen, hPos = herePos, hLen2 = hereLen2, hPos2 = herePos2;
  while (n > 0) {
    const uint16_t len = CandidateLength(cur, c, k, m);
    if (len != 0 && len > hLen) {
      hLen2 = hLen;
      hPos2 = hPos;
      hLen = len;
      hPos = c;
      if (len >= m) break;
      k = len;
    }
    --n;
    if (n == 0) break;
    c = links[c];
  }
  hereLen = hLen;
  herePos = hPos;
  hereLen2 = hLen2;
  herePos2 = hPos2;
  checkOffset = k;
}

}  // namespace kavsol
