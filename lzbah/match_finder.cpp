// The match finder's searches and its life cycle.
#include "lzbah/match_finder.h"

#include <algorithm>

#include "lzbah/lzbah_encoder.h"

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
  finder.curSearchDepth = Strength.CurSearchDepth;
  finder.aheadSearchDepth = Strength.AheadSearchDepth;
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
  hereLen = hereLen2 = aheadLen2 = aheadAge = aheadAge2 = 0;
  uint16_t k = 0;
  const uint8_t x = window[cur];

  uint16_t c = head[h];
  while (n > 0) {
    const uint16_t len = CandidateLength(q, c, k, m);
    if (len != 0) {
      if (len > aheadLen) {
        aheadLen2 = aheadLen;
        aheadPos2 = aheadPos;
        aheadAge2 = aheadAge;
        aheadLen = len;
        aheadPos = c;
        aheadAge = static_cast<uint16_t>(ageBase - n);
        k = static_cast<uint16_t>(len - 1);
        // The byte before the candidate matches the byte before q: the same string one
        // position earlier is a match at cur one byte longer.
        const uint16_t before = WindowSub(c, 1);
        if (len > 2 && window[before] == x) {
          hereLen2 = hereLen;
          herePos2 = herePos;
          hereLen = static_cast<uint16_t>(len + 1);
          herePos = before;
        }
      } else if (len == aheadLen) {
        // A tie keeps the nearer candidate as the best at q but may still extend backwards.
        const uint16_t before = WindowSub(c, 1);
        if (len + 1 != hereLen && window[before] == x) {
          hereLen2 = hereLen;
          herePos2 = herePos;
          hereLen = static_cast<uint16_t>(len + 1);
          herePos = before;
        }
      }
    }
    --n;
    if (n == 0) break;
    c = link[c];
  }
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
  while (n > 0) {
    const uint16_t len = CandidateLength(cur, c, checkOffset, maxLen);
    if (len != 0 && len > hereLen) {
      hereLen2 = hereLen;
      herePos2 = herePos;
      hereLen = len;
      herePos = c;
      if (len >= maxLen) return;
      checkOffset = len;
    }
    --n;
    if (n == 0) break;
    c = link[c];
  }
}

}  // namespace kavsol
