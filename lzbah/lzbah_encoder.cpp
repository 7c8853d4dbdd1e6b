// The LZBAH encoder: analysis pass, coding loop, analysis points and block flushes, and the
// end of the stream.
//
// Algorithm
//   The source is read twice: once for its checksum and its whole-file redundancy, then for
//   coding. Coding is an LZ77 parse over the 64050-byte window of the match finder; the
//   tokens of one block are collected in the TokenBuffer, one word per code, and counted,
//   and when the block is closed the three codes (main symbols, length slots, run bytes) are
//   built from the counts, described in the block header and used to replay the tokens.
//
//   Every 7000 coded bytes (14000 after a block was closed) the encoder probes the next 7000
//   source bytes without consuming them: a jump in their zero-order redundancy closes the
//   block, so that each block's codes fit its data; with the multimedia analysis the probe's
//   statistics may also switch between plain LZ and a difference filter. Points are only
//   taken while the input's last refill filled its whole buffer; in the source's last,
//   partial buffer only a full TokenBuffer brings one.
//
//   At every block flush a redundancy of the data ahead taken at the analysis points,
//   averaged with that of the whole file, sets how rare a 3-byte string may be before it is
//   not searched at all (for the fast strengths): data that a zero-order coder barely
//   shrinks gain little from searching rare strings.
//
// Optimizations
//   The coding loop allocates nothing; all tables live for the whole file. Floating point is
//   used only at analysis points and in the probe.
#include "lzbah/lzbah_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core/bit_writer.h"
#include "entropy/huffman_code.h"
#include "entropy/initial_codes.h"
#include "lzbah/block_writer.h"
#include "lzbah/encoder_state.h"
#include "lzbah/lookahead_probe.h"
#include "lzbah/mode_decision.h"
#include "lzbah/parse_step.h"
#include "lzbah/token_writer.h"

namespace kavsol {

namespace {

constexpr int32_t kProbeBytes = 7000;
constexpr int32_t kLongProbeBytes = 14000;
constexpr uint16_t kPointSpan = 7000;
constexpr uint16_t kPointSpanAfterFlush = 14000;
constexpr double kRedundancyJump = 0.08;
constexpr double kSkipAllRedundancy = 0.004;
constexpr uint16_t kSkipAllThreshold = 63;
// The shortest stretch of the look-ahead filtered as one in the filter modes.
constexpr uint32_t kFilteredStretch = 16;
// Where no search is made, a run needs at least this many bytes (in the filter modes its
// length is sent less 6).
constexpr uint16_t kShortestUnsearchedRun = 6;

class Encoder {
 public:
  Encoder(EncoderState& state, bool analyse, double fileRedundancy)
      : run_(*state.run), state_(state), analyse_(analyse), fileRedundancy_(fileRedundancy) {}

  void Run();

 private:
  uint8_t NextSourceByte() {
    const uint8_t x = ReadByte(run_.in);
    return state_.mode == kModePlain ? x : FilterByte(state_.filter, state_.mode, x);
  }

  void CodeFirstBytes();
  // Reads source bytes into the look-ahead until it reaches its target or the source ends.
  // Called at every step, from one place: inlined, its tests and the stretch's bookkeeping
  // share the coding loop's registers.
  [[gnu::always_inline]] inline void FillLookahead();
  // True when the step starts at an analysis point.
  bool AtAnalysisPoint() const;
  // Returns true when the stream has ended.
  bool AnalysisPoint();
  void RereadLookahead();
  void FlushBlock();
  void Literal();
  void RunOf(uint16_t g);
  void Match(uint16_t w, uint16_t p);

  CodingRun& run_;
  EncoderState& state_;
  const bool analyse_;
  const double fileRedundancy_;
  double recent1_ = 0.0;
  double recent2_ = 0.0;
  double previous_ = 0.0;  // recent1 as the most recent analysis point found it
  uint16_t spanBytes_ = 0;
  bool flushedAtLastPoint_ = false;
};

void Encoder::CodeFirstBytes() {
  MatchFinder& finder = state_.finder;
  for (uint16_t p = 0; p < 3; ++p) {
    const uint8_t x = NextSourceByte();
    finder.Store(p, x);
    state_.tokens.Put(x, kSymbolBits);
    ++state_.counts.mainFreq[x];
  }
  finder.cur = finder.writePos = 3;
  finder.lookaheadCount = 0;
  state_.counts.tokenCount = 3;
  state_.counts.lengthCount = 0;
}

void Encoder::FillLookahead() {
  MatchFinder& finder = state_.finder;
  InputStream& in = run_.in;
  while (!AtEnd(run_.in) && finder.lookaheadCount < finder.lookaheadTarget) {
    // What ReadByte returns without refilling, every byte of the buffer but its last, is
    // taken as a stretch. In the filter modes that is done only when the look-ahead wants a
    // long one, the filter running over it first: a step there mostly codes one byte, which
    // the single-byte path does cheaper.
    const uint32_t wanted = finder.lookaheadTarget - finder.lookaheadCount;
    if ((state_.mode != kModePlain && wanted < kFilteredStretch) || in.Pos >= in.Count) {
      finder.AppendByte(NextSourceByte());  // at the buffer's last byte, ReadByte refills
      continue;
    }
    uint32_t n = std::min<uint32_t>(in.Count - in.Pos, wanted);
    const uint8_t* bytes = in.Buffer + in.Pos;
    uint8_t filtered[kMaxLookahead];
    if (state_.mode != kModePlain) {
      n = std::min<uint32_t>(n, kMaxLookahead);
      for (uint32_t i = 0; i < n; ++i) {
        filtered[i] = FilterByte(state_.filter, state_.mode, bytes[i]);
      }
      bytes = filtered;
    }
    finder.AppendBytes(bytes, n);
    in.Pos = static_cast<uint16_t>(in.Pos + n);
  }
}

bool Encoder::AtAnalysisPoint() const {
  const bool bufferFull = state_.tokens.filled > kTokenBufferLimit;
  if (spanBytes_ <= kPointSpan && !bufferFull) return false;
  if (bufferFull) return true;
  return (!flushedAtLastPoint_ || spanBytes_ > kPointSpanAfterFlush) &&
         run_.in.Count == run_.in.BufferSize;
}

bool Encoder::AnalysisPoint() {
  spanBytes_ = 0;
  flushedAtLastPoint_ = false;
  previous_ = recent1_;
  const double r = ProbeAhead(run_, kProbeBytes, analyse_, state_.stats);
  recent1_ = recent2_;
  recent2_ = r;
  const double delta = std::fabs(r - previous_);
  if (analyse_ && DecideMode(state_)) {
    ++state_.counts.mainFreq[kSymEscape];
    RereadLookahead();
    state_.pending.active = false;
  } else if (!(delta >= kRedundancyJump) && state_.tokens.filled <= kTokenBufferLimit) {
    return false;
  }
  FlushBlock();
  return AtEnd(run_.in) && state_.finder.lookaheadCount == 0;
}

// The look-ahead was filtered under the old mode: it is read again from the source and
// stored under the new one, so that its first byte meets reset filter history exactly as
// the decoder's does after the switch. The positions were already counted out of their
// buckets when they were first stored.
void Encoder::RereadLookahead() {
  MatchFinder& finder = state_.finder;
  SeekInput(run_.in, ReadOffset(run_.in) - finder.lookaheadCount, 0);
  finder.writePos = finder.cur;
  for (uint16_t i = 0; i < finder.lookaheadCount; ++i) {
    finder.Store(finder.writePos, NextSourceByte());
    finder.writePos = WindowAdd(finder.writePos, 1);
  }
}

void Encoder::FlushBlock() {
  MatchFinder& finder = state_.finder;
  BlockCounts& counts = state_.counts;
  if (state_.strength.AdaptiveSkip) {
    const double t = (previous_ + fileRedundancy_) / 2;
    finder.skipThreshold =
        t <= kSkipAllRedundancy ? kSkipAllThreshold
                                : static_cast<uint16_t>(std::round(1 / (t * t) / 1000));
  }
  flushedAtLastPoint_ = true;
  recent1_ = ProbeAhead(run_, kProbeBytes, false, state_.stats);
  recent2_ = ProbeAhead(run_, kLongProbeBytes, false, state_.stats);

  EncodeSymbol(run_.out, run_.MainCode, kSymEscape);
  WriteBits(run_.out, kEscapeEndOfBlock, 2);
  AppendEndOfBlock(state_.tokens);

  // Slot 0 never occurs and the escape that follows the block always does: the main code
  // always has two symbols, and the slot total of the next limit is never 0.
  ++counts.mainFreq[kSymMatchSlot];
  ++counts.mainFreq[kSymEscape];
  const auto atLeastTwo = [](auto& freq) {
    int used = 0;
    for (int32_t f : freq) used += f != 0 ? 1 : 0;
    if (used < 2) {
      ++freq[0];
      ++freq[1];
    }
  };
  atLeastTwo(counts.lengthFreq);
  atLeastTwo(counts.runByteFreq);

  WriteBlock(state_);
  counts.Clear();
  state_.tokens.Clear();
}

void Encoder::Literal() {
  WriteLiteral(state_);
  state_.finder.Advance(1);
  spanBytes_ = static_cast<uint16_t>(spanBytes_ + 1);
}

void Encoder::RunOf(uint16_t g) {
  WriteRun(state_, g);
  state_.finder.Advance(g);
  spanBytes_ = static_cast<uint16_t>(spanBytes_ + g);
}

void Encoder::Match(uint16_t w, uint16_t p) {
  WriteMatch(state_, w, p);
  state_.finder.Advance(w);
  spanBytes_ = static_cast<uint16_t>(spanBytes_ + w);
}

void Encoder::Run() {
  MatchFinder& finder = state_.finder;
  const double r0 = ProbeAhead(run_, kProbeBytes, analyse_, state_.stats);
  ResetFilter(state_.filter);
  if (analyse_ && DecideMode(state_)) ++state_.counts.mainFreq[kSymEscape];
  recent1_ = recent2_ = r0;
  spanBytes_ = 3;
  flushedAtLastPoint_ = false;
  state_.pending.active = false;
  CodeFirstBytes();

  for (;;) {
    if (AtAnalysisPoint() && AnalysisPoint()) break;

    FillLookahead();
    if (AtEnd(run_.in)) {
      if (finder.lookaheadCount == 0) {
        FlushBlock();
        break;
      }
      if (finder.lookaheadCount <= 3) {
        state_.pending.active = false;
        Literal();
        continue;
      }
    }

    const uint16_t g = finder.RunLength();
    if (state_.mode != kModePlain || g >= state_.strength.LongRunLength) {
      state_.pending.active = false;
      const bool runCounts = g >= kShortestUnsearchedRun &&
                             (state_.mode == kModePlain || finder.window[finder.cur] == 0);
      if (runCounts) {
        RunOf(g);
      } else {
        Literal();
      }
      continue;
    }

    const ParseChoice choice = ParseStep(state_, g);
    switch (choice.kind) {
      case TokenKind::kLiteral:
        Literal();
        break;
      case TokenKind::kRun:
        RunOf(g);
        break;
      case TokenKind::kMatch:
        Match(choice.length, choice.position);
        break;
    }
  }

  EncodeSymbol(run_.out, run_.MainCode, kSymEscape);
  WriteBits(run_.out, kEscapeEndOfStream, 2);
  FlushBits(run_.out);
  Flush(run_.out);
}

}  // namespace

void LzbahEncodeData(CodingRun& run, uint16_t methodCode, bool analyse,
                     const LzbahStrength& strength, double fileRedundancy) {
  // The match finder's window is filled by InitMatchFinder; nothing else of it needs clearing.
  auto state = std::make_unique_for_overwrite<EncoderState>();
  state->run = &run;
  state->strength = strength;
  state->mode = methodCode;
  state->nearSlotLimit = kInitialNearSlotLimit;

  state->tokens.Allocate();
  state->tokens.Clear();
  // The three codes before the first block: every symbol counted once. Only the first escape
  // is coded with them.
  SetUpInitialEncoder(run.MainCode, kMainSymbols);
  SetUpInitialEncoder(run.LengthCode, kLengthSymbols);
  SetUpInitialEncoder(run.RunByteCode, kRunByteSymbols);

  state->counts.Clear();
  state->finder.curSearchDepth = strength.CurSearchDepth;
  state->finder.aheadSearchDepth = strength.AheadSearchDepth;
  state->finder.farLinked = strength.AheadSearchDepth > 4 * kFarLinkDistance;
  // A shallow walk ahead takes its candidates by two chains of second links instead.
  state->finder.secondLinked = !state->finder.farLinked;
  // What the source is said to hold from here: it sizes the finder's buckets, and a source
  // that brings more only moves them to the wide tables on the way.
  const int32_t ahead = run.in.SourceSize - ReadOffset(run.in);
  state->finder.expectedBytes = ahead > 0 ? static_cast<uint32_t>(ahead) : 0;
  InitMatchFinder(state->finder);
  state->finder.skipThreshold = 0;
  state->finder.hashing = state->mode == kModePlain;

  Encoder encoder(*state, analyse, fileRedundancy);
  encoder.Run();

  FreeMatchFinder(state->finder);
  state->tokens.Release();
}

}  // namespace kavsol
