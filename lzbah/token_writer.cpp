// Tokens into the TokenBuffer as the words of their codes, with their block counts.
#include "lzbah/token_writer.h"

#include "lzbah/slot_tables.h"

namespace kavsol {

namespace {

// A main symbol's word is the symbol itself. tokenCount is left to the callers, because a token
// may put several words but counts once.
void PutSymbol(EncoderState& state, uint16_t symbol) {
  state.tokens.Put(symbol, kSymbolBits);
  ++state.counts.mainFreq[symbol];
}

// The word keeps the exact value while the count goes to its slot: v = 1030 puts kWordLengths +
// 1030 and counts slot 17. v must stay below kLengthValues.
void PutValue(EncoderState& state, uint16_t v) {
  state.tokens.Put(static_cast<uint16_t>(kWordLengths + v), kValueBits);
  ++state.counts.lengthFreq[static_cast<size_t>(LengthSlotOf(v))];
  ++state.counts.lengthCount;
}

}  // namespace

void WriteLiteral(EncoderState& state) {
  PutSymbol(state, state.finder.window[state.finder.cur]);
  ++state.counts.tokenCount;
}

void WriteRun(EncoderState& state, uint16_t g) {
  MatchFinder& finder = state.finder;
  ++state.counts.tokenCount;
  finder.AdjustLookahead(g);
  PutSymbol(state, kSymRun);
  if (state.mode == kModePlain) {
    const uint8_t b = finder.window[finder.cur];
    state.tokens.Put(static_cast<uint16_t>(kWordRunBytes + b), 8);
    ++state.counts.runByteFreq[b];
    // Plain runs are sent less 3; a shorter g would wrap to near 65535, far outside the length
    // values.
    PutValue(state, static_cast<uint16_t>(g - 3));
  } else {
    PutValue(state, static_cast<uint16_t>(g - 6));
  }
}

void WriteMatch(EncoderState& state, uint16_t w, uint16_t p) {
  MatchFinder& finder = state.finder;
  const uint16_t cur = finder.cur;
  ++state.counts.tokenCount;
  finder.AdjustLookahead(w);

  const uint16_t repeatDistance = WindowSub(cur, state.lastMatchStart);
  // A repeat copies from where the previous match began, so p is not used. Its symbol stands
  // alone: length and distance both follow from the previous match.
  if (repeatDistance < kRepeatDistanceLimit && w == state.lastMatchLength &&
      finder.CompareRepeat(state.lastMatchStart, w) == w) {
    PutSymbol(state, kSymRepeatMatch);
    state.startRing.Push(cur);
    state.distanceRing.Push(repeatDistance);
    state.lastMatchStart = cur;
    return;
  }

  state.lastMatchStart = cur;
  state.lastMatchLength = w;
  const uint16_t d = WindowSub(cur, p);
  // Searched before d is pushed, or the ring would always find d itself at k = 1.
  if (const unsigned k = state.distanceRing.Find(d); k != 0) {
    PutSymbol(state, static_cast<uint16_t>(kSymRecentDistance - 1 + k));
    PutValue(state, static_cast<uint16_t>(w - 3));
    state.startRing.Push(cur);
    state.distanceRing.Push(d);
    return;
  }

  state.distanceRing.Push(d);
  if (const unsigned k = state.startRing.Find(p); k != 0) {
    PutSymbol(state, static_cast<uint16_t>(kSymRecentStart - 1 + k));
    PutValue(state, static_cast<uint16_t>(w - 3));
    state.startRing.Push(cur);
    return;
  }

  state.startRing.Push(cur);
  // For d = 10 the value is 7: slot 4, base 6, 2 extra bits holding 1, which makes the single word
  // InlineSlotEntry(4) + 1.
  const uint32_t value = d - 3u;
  const int s = DistanceSlotOf(value);
  const auto symbol = static_cast<uint16_t>(kSymMatchSlot + s);
  const SlotRow& row = DistanceSlots[static_cast<size_t>(s)];
  // The symbol and its extra bits as one word where the slot has few of them, else the
  // symbol and a raw word of them.
  const auto extra = static_cast<uint16_t>(value - row.Base);
  if (s < kInlineSlots) {
    state.tokens.Put(static_cast<uint16_t>(InlineSlotEntry(s) + extra), kSymbolBits + row.Extra);
  } else {
    state.tokens.Put(symbol, extra, kSymbolBits + row.Extra);
  }
  // Counted by hand, since an inline word differs from the symbol it stands for.
  ++state.counts.mainFreq[symbol];
  // Slots beyond nearSlotLimit send lengths from 4 up, so a 3-byte match there would wrap.
  PutValue(state, static_cast<uint16_t>(s <= state.nearSlotLimit ? w - 3 : w - 4));
}

void AppendModeSwitch(TokenBuffer& tokens, uint16_t mode) {
  tokens.Put(kWordModeSwitch, mode, kSymbolBits + 2 + 16);
}

// The replay ends with the block's words: the marker takes none, only its bits and the fill.
void AppendEndOfBlock(TokenBuffer& tokens) {
  tokens.Count(kSymbolBits + 2);
  tokens.PadToByte();
}

}  // namespace kavsol
