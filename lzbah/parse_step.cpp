// The parse decision of one plain-LZ coding step.
#include "lzbah/parse_step.h"

#include "core/bit_reader.h"
#include "lzbah/slot_tables.h"

namespace kavsol {

// Weighs a literal, a run of length g and a match at the current position by rough bit costs.
// ParseStep searches one byte ahead first, so that a better match there can defer the one here.
// When it settles on a literal, the look-ahead candidate stays in state.pending and seeds the next
// call, so the calls must follow the coding order.
int32_t BitCost(int32_t count, uint32_t total) {
  if (count == 0) return 9;
  // Approximates log2(total / count) in whole bits: a count of 5 in 100 costs 7 - 3 = 4.
  return static_cast<int32_t>(BitLength(total)) -
         static_cast<int32_t>(BitLength(static_cast<uint32_t>(count)));
}

namespace {

// Slot of the distance of source position p seen from cur.
int SlotFrom(uint16_t cur, uint16_t p) { return DistanceSlotOf(WindowSub(cur, p) - 3u); }

// Cost of the slot symbol and the extra bits of a distance slot s.
int32_t SlotCost(const BlockCounts& counts, int s) {
  return BitCost(counts.mainFreq[static_cast<size_t>(kSymMatchSlot + s)], counts.tokenCount) +
         DistanceSlots[static_cast<size_t>(s)].Extra;
}

}  // namespace

ParseChoice ParseStep(EncoderState& state, uint16_t g) {
  MatchFinder& finder = state.finder;
  const BlockCounts& counts = state.counts;
  PendingCandidate& pending = state.pending;
  const uint16_t cur = finder.cur;
  ParseChoice choice;

  // 1. The look-ahead search of the previous step found nothing worth a search here.
  if (pending.active && pending.len < 3) {
    // Limits the shortcut to one step: the next call searches again.
    pending.active = false;
    choice.kind = g >= 3 ? TokenKind::kRun : TokenKind::kLiteral;
    return choice;
  }

  // 2. Search at cur + 1.
  finder.SearchAhead();
  uint16_t lx = finder.aheadLen;
  uint16_t px = finder.aheadPos;
  uint16_t age = finder.aheadAge;
  if (finder.aheadLen > 3 && finder.aheadLen2 == finder.aheadLen - 1) {
    const int sA = SlotFrom(cur, finder.aheadPos);
    const int sB = SlotFrom(cur, finder.aheadPos2);
    // The shorter match gives up a byte, so it must save more than 3 bits: 13 against 9 switches,
    // 12 against 9 does not. finder.aheadLen keeps the longer length for the tests below.
    if (SlotCost(counts, sA) > SlotCost(counts, sB) + 3) {
      lx = finder.aheadLen2;
      px = finder.aheadPos2;
      age = finder.aheadAge2;
    }
  }

  // 3. and 4. The candidate at cur.
  uint16_t w = 0;
  uint16_t p = 0;
  bool compareShorter = true;
  if (finder.aheadLen >= 3 && finder.hereLen == finder.aheadLen + 1) {
    w = finder.hereLen;
    p = finder.herePos;
  } else {
    if (finder.aheadLen < 3) {
      finder.checkOffset = 2;
      finder.maxLen = 3;
    } else {
      finder.checkOffset = static_cast<uint16_t>(lx - 2);
      finder.maxLen = finder.aheadLen;
    }
    // The pending match already reaches the length limit, so no search is run. The finder's second
    // candidate does not belong to it, hence step 5 is skipped.
    if (pending.active && pending.len >= finder.maxLen) {
      w = pending.len;
      p = pending.pos;
      compareShorter = false;
    } else {
      if (pending.active) {
        finder.herePos = finder.herePos2 = pending.pos;
        finder.hereLen = finder.hereLen2 = pending.len;
        finder.checkOffset = pending.len;
        finder.stepsDone = pending.age;
      } else {
        finder.herePos = kNoPosition;
        // Below the minimum match length of 3, so an unsuccessful search ends in the no-match
        // branch of step 6.
        finder.hereLen = 2;
        finder.hereLen2 = 0;
      }
      // With g at 3 or more, step 6 rejects a match no longer than the run.
      if (finder.checkOffset < g) finder.checkOffset = g;
      finder.SearchHere();
      w = finder.hereLen;
      p = finder.herePos;
    }
  }

  // 5. A candidate one byte shorter with a much cheaper distance.
  if (compareShorter && w > 3 && finder.hereLen2 == w - 1) {
    const int s0 = SlotFrom(cur, p);
    const int s2 = SlotFrom(cur, finder.herePos2);
    if (SlotCost(counts, s0) > SlotCost(counts, s2) + 3) {
      w = finder.hereLen2;
      p = finder.herePos2;
    }
  }

  // 6. Decision.
  pending.active = false;
  const bool x = lx >= 3;
  const bool r = g >= 3;
  if (w < 3) {
    if (!x) {
      choice.kind = r ? TokenKind::kRun : TokenKind::kLiteral;
    } else {
      // A run of 5 holds against a match ahead of 6, but yields to one of 7.
      choice.kind = r && g + 1 >= lx ? TokenKind::kRun : TokenKind::kLiteral;
    }
  } else {
    const int s0 = SlotFrom(cur, p);
    const int sx = x ? SlotFrom(cur, px) : 0;
    // With w = 5 and s0 = 10, a match ahead of length 7 always wins, one of length 5 needs a slot
    // of 6 or less, and one of length 6 wins up to slot 12.
    bool rejected = (x && w + 1 < lx) || (r && g >= w) || (x && lx == w && sx + 3 < s0) ||
                    (x && lx == w + 1 && s0 + 3 > sx);
    if (!rejected && w == 3) {
      if (s0 > state.nearSlotLimit) {
        rejected = true;
      } else {
        const int32_t matchCost = SlotCost(counts, s0) + BitCost(counts.lengthFreq[0], counts.lengthCount);
        int32_t literalCost = 0;
        for (uint32_t k = 0; k < 3; ++k) {
          // The three bytes at p equal those at cur, so they give the price of coding them as
          // literals. On equal cost the match stays.
          literalCost += BitCost(counts.mainFreq[finder.At(p, k)], counts.tokenCount);
        }
        rejected = matchCost > literalCost;
      }
    }
    if (!rejected) {
      choice.kind = TokenKind::kMatch;
      choice.length = w;
      choice.position = p;
    } else {
      choice.kind = (!r || (x && g + 1 < lx)) ? TokenKind::kLiteral : TokenKind::kRun;
    }
  }
  if (choice.kind == TokenKind::kLiteral) {
    // Lengths below 3 are stored too; they trigger step 1 of the next call.
    pending.active = true;
    pending.len = lx;
    pending.pos = px;
    pending.age = age;
  }
  return choice;
}

}  // namespace kavsol
