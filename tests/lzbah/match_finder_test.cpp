// The match finder: hashing across the window's end, chain validity by counts, the limits
// of runs, look-ahead and candidate lengths, the search depths and the backward extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lzbah/lzbah_encoder.h"
#include "shell/method_letters.h"
#include "lzbah/match_finder.h"
#include "scene.h"

namespace kavsol {
namespace {

using test::Load;
using test::Noise;

class MatchFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Strength;
    finder_ = std::make_unique<MatchFinder>();
  }
  void TearDown() override { Strength = saved_; }

  MatchFinder& finder() { return *finder_; }

  LzbahStrength saved_;
  std::unique_ptr<MatchFinder> finder_;
};

TEST_F(MatchFinderTest, InitialWindowIsAllOnesAndCountsAreZero) {
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  EXPECT_EQ(finder().window[0], 0xFF);
  EXPECT_EQ(finder().window[kWindowSize - 1], 0xFF);
  for (uint16_t h = 0; h < kHashBuckets; ++h) ASSERT_EQ(finder().count[h], 0);
  EXPECT_EQ(finder().lookaheadTarget, 260);
}

TEST_F(MatchFinderTest, LastTwoPositionsHashBytesFromTheWindowStart) {
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  finder().Store(0, 0x12);
  finder().Store(1, 0x34);
  finder().Store(64048, 0x78);
  finder().Store(64049, 0x56);
  EXPECT_EQ(finder().Hash3(64049), ((0x34 << 8) ^ (0x12 << 4) ^ 0x56) & 0x3FFF);
  EXPECT_EQ(finder().Hash3(64048), ((0x12 << 8) ^ (0x56 << 4) ^ 0x78) & 0x3FFF);
}

TEST_F(MatchFinderTest, HashIsOneToOneInTheMiddleByte) {
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  finder().Store(10, 0xA5);
  finder().Store(12, 0x3C);
  std::set<uint16_t> seen;
  for (int middle = 0; middle < 256; ++middle) {
    finder().Store(11, static_cast<uint8_t>(middle));
    seen.insert(finder().Hash3(10));
  }
  EXPECT_EQ(seen.size(), 256u);
}

TEST_F(MatchFinderTest, RunLengthIsBoundedByTheLookahead) {
  Load(finder(), std::string(3, 'x') + std::string(50, 'a'), 3);
  EXPECT_EQ(finder().RunLength(), 50);
  finder().Advance(49);
  EXPECT_EQ(finder().lookaheadCount, 1);
  EXPECT_EQ(finder().RunLength(), 1);
}

TEST_F(MatchFinderTest, AdjustLookaheadLimits) {
  struct Case {
    uint16_t target, len, expected;
  };
  const Case cases[] = {{260, 3, 260},   {261, 3, 260},    {260, 260, 360},
                        {1250, 1300, 1300}, {1300, 1299, 1299}, {1300, 1300, 1300}};
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  for (const Case& c : cases) {
    finder().lookaheadTarget = c.target;
    finder().AdjustLookahead(c.len);
    EXPECT_EQ(finder().lookaheadTarget, c.expected) << c.target << " " << c.len;
  }
}

TEST_F(MatchFinderTest, CandidateStopsBeforeRunningIntoTheSearchPosition) {
  std::string data = "pqr";
  for (int i = 0; i < 20; ++i) data += "abcdef";
  Load(finder(), data, 3);
  // Period 6: a candidate 6 back agrees everywhere but may reach at most 5 bytes.
  EXPECT_EQ(finder().CandidateLength(15, 9, 0, 100), 5);
  // The shortest distance, 4, gives 3 on all-equal bytes.
  Load(finder(), "pqr" + std::string(40, 'z'), 3);
  EXPECT_EQ(finder().CandidateLength(20, 16, 0, 100), 3);
  // A maximum below that wins.
  EXPECT_EQ(finder().CandidateLength(20, 10, 0, 7), 7);
  // The check byte is tested first: 30 bytes on, the search position is past the data.
  EXPECT_EQ(finder().CandidateLength(20, 10, 30, 100), 0);
}

TEST_F(MatchFinderTest, CandidateStringsWrapAtTheWindowEnd) {
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  const std::string s = "ABCDEFGH";
  for (size_t i = 0; i < s.size(); ++i) {
    finder().Store(WindowAdd(64046, static_cast<uint32_t>(i)), static_cast<uint8_t>(s[i]));
    finder().Store(static_cast<uint16_t>(1000 + i), static_cast<uint8_t>(s[i]));
  }
  finder().Store(1008, 'x');
  EXPECT_EQ(finder().CandidateLength(1000, 64046, 0, 100), 8);
  finder().cur = 1000;
  EXPECT_EQ(finder().CompareRepeat(64046, 20), 8);
}

TEST_F(MatchFinderTest, CompareRepeatStopsAtTheCodingPosition) {
  Load(finder(), "pqr" + std::string(40, 'z'), 10);
  EXPECT_EQ(finder().CompareRepeat(6, 30), 4);
  EXPECT_EQ(finder().CompareRepeat(3, 5), 5);
}

TEST_F(MatchFinderTest, AnEmptyBucketIsNeverWalked) {
  const std::string noise = Noise(200, 7);
  Load(finder(), noise + noise.substr(0, 50), 200);
  const uint16_t h = finder().Hash3(finder().cur);
  ASSERT_GT(finder().count[h], 0);
  finder().count[h] = 0;  // head[h] still names the matching position
  finder().herePos = kNoPosition;
  finder().hereLen = 2;
  finder().checkOffset = 2;
  finder().maxLen = 40;
  finder().SearchHere();
  EXPECT_EQ(finder().hereLen, 2);
  EXPECT_EQ(finder().herePos, kNoPosition);
}

// Stretches of bytes appended at once leave the window and the buckets' counts exactly as
// the same bytes appended one by one do: stretches short and long (the bytes of the strings
// leaving are carried from one to the next), across the window's wrap, with coding between.
TEST_F(MatchFinderTest, AStretchAppendedAtOnceCountsAsItsBytesOneByOne) {
  std::string data;
  for (uint32_t i = 0; data.size() < 150000; ++i) {
    data += i % 3 == 0 ? Noise(40, i) : std::string("the other theme of these ") + std::string(i % 7, 'a');
  }
  auto single = std::make_unique<MatchFinder>();
  auto stretch = std::make_unique<MatchFinder>();
  for (MatchFinder* f : {single.get(), stretch.get()}) {
    f->farLinked = false;
    f->secondLinked = true;
    f->curSearchDepth = 1;
    InitMatchFinder(*f);
    for (uint16_t p = 0; p < 3; ++p) f->Store(p, static_cast<uint8_t>(data[p]));
    f->cur = f->writePos = 3;
    f->lookaheadCount = 0;
  }
  std::mt19937 random(11);
  size_t next = 3;
  for (uint32_t round = 0; next < data.size(); ++round) {
    // Lengths 1..70 at random, and from time to time a long one of several batches.
    const size_t n = std::min<size_t>(data.size() - next, round % 50 == 0 ? 1 + random() % 1300 : 1 + random() % 70);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data() + next);
    for (size_t i = 0; i < n; ++i) single->AppendByte(bytes[i]);
    stretch->AppendBytes(bytes, static_cast<uint32_t>(n));
    next += n;
    ASSERT_EQ(stretch->writePos, single->writePos);
    // Code all but a few bytes, so that the next stretch evicts positions that were inserted.
    if (single->lookaheadCount > 3) {
      const auto coded = static_cast<uint16_t>(single->lookaheadCount - 3);
      single->Advance(coded);
      stretch->Advance(coded);
    }
    if (round % 500 == 0 || next == data.size()) {
      for (uint16_t h = 0; h < kHashBuckets; ++h) ASSERT_EQ(stretch->count[h], single->count[h]) << round << " " << h;
      ASSERT_TRUE(std::equal(stretch->window.begin(), stretch->window.end(), single->window.begin())) << round;
    }
  }
  FreeMatchFinder(*single);
  FreeMatchFinder(*stretch);
}

// Only the walks that follow single links get their table: the fast strength's second links
// with a walk of one candidate at cur leave it unallocated (and the searches of those
// settings are checked against the plain walks below without it).
TEST_F(MatchFinderTest, OnlySettingsThatWalkSingleLinksAllocateThem) {
  struct Case {
    bool far, second;
    uint16_t curDepth;
    bool singleLinks;
  };
  const Case cases[] = {{true, false, 200, true},
                        {false, false, 1, true},
                        {false, true, 2, true},
                        {false, true, 1, false}};
  for (const Case& c : cases) {
    auto f = std::make_unique<MatchFinder>();
    f->farLinked = c.far;
    f->secondLinked = c.second;
    f->curSearchDepth = c.curDepth;
    InitMatchFinder(*f);
    EXPECT_EQ(f->link != nullptr, c.singleLinks) << c.far << c.second << " " << c.curDepth;
    EXPECT_NE(f->farLinks, nullptr);
    FreeMatchFinder(*f);
  }
}

TEST_F(MatchFinderTest, WithoutHashingNothingIsInserted) {
  const std::string noise = Noise(100, 3);
  InitMatchFinder(finder());
  finder().curSearchDepth = Strength.CurSearchDepth;
  finder().aheadSearchDepth = Strength.AheadSearchDepth;
  finder().hashing = false;
  Load(finder(), noise + noise, 3);
  finder().hashing = false;
  finder().Advance(150);
  for (uint16_t h = 0; h < kHashBuckets; ++h) ASSERT_EQ(finder().count[h], 0);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 0);
}

TEST_F(MatchFinderTest, InsertionLagsThreePositionsAndEvictionFollowsOverwriting) {
  const std::string noise = Noise(100, 11);
  Load(finder(), noise, 50);
  // Positions 0..46 are in the chains; 47 (cur - 3) is not yet.
  EXPECT_EQ(finder().ChainHead(finder().Hash3(46)), 46);
  EXPECT_NE(finder().ChainHead(finder().Hash3(47)), 47);
  // Wrapping the window counts every position out of its bucket before it is overwritten.
  const uint16_t h5 = finder().Hash3(5);
  const uint16_t before = finder().count[h5];
  while (finder().writePos != 5) finder().AppendByte(0);
  EXPECT_EQ(finder().count[h5], before - 1);
}

// A chain whose most recent entries match 3 bytes and whose oldest entry, at 50, matches
// 20; the search string begins after the '#' at KeyAt(shortOnes).
size_t KeyAt(int shortOnes) { return 100 + 12 * static_cast<size_t>(shortOnes); }

std::string ChainScene(int shortOnes) {
  std::string data = Noise(50, 5);
  const std::string key = "KEYSTRING-0123456789";
  data += key + Noise(30, 6);
  for (int i = 0; i < shortOnes; ++i) data += key.substr(0, 3) + Noise(9, 100 + i);
  data += "#" + key + Noise(10, 9);
  return data;
}

TEST_F(MatchFinderTest, FastSearchHereExaminesOneEntryAndNoneWhenResuming) {
  Strength.CurSearchDepth = 1;
  const std::string data = ChainScene(2);
  const size_t at = KeyAt(2) + 1;
  Load(finder(), data, at);
  finder().herePos = kNoPosition;
  finder().hereLen = 2;
  finder().checkOffset = 2;
  finder().maxLen = 30;
  finder().SearchHere();
  EXPECT_EQ(finder().hereLen, 3);

  Strength.CurSearchDepth = 200;
  Load(finder(), data, at);
  finder().herePos = kNoPosition;
  finder().hereLen = 2;
  finder().checkOffset = 2;
  finder().maxLen = 30;
  finder().SearchHere();
  EXPECT_EQ(finder().hereLen, 20);
  EXPECT_EQ(finder().herePos, 50);

  // Resuming from a candidate with stepsDone = the depth: nothing is examined.
  Strength.CurSearchDepth = 1;
  Load(finder(), data, at);
  finder().herePos = 50;
  finder().hereLen = 2;
  finder().stepsDone = 1;
  finder().checkOffset = 2;
  finder().maxLen = 30;
  finder().SearchHere();
  EXPECT_EQ(finder().hereLen, 2);
}

TEST_F(MatchFinderTest, FastSearchAheadExaminesTwelveEntries) {
  Strength.AheadSearchDepth = 12;
  // The ahead search runs at cur + 1: code up to the byte before the key.
  std::string data = ChainScene(12);
  size_t at = KeyAt(12);
  Load(finder(), data, at);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 3);

  data = ChainScene(11);
  at = KeyAt(11);
  Load(finder(), data, at);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 20);
  EXPECT_EQ(finder().aheadPos, 50);
  EXPECT_EQ(finder().aheadAge, 12);
  EXPECT_EQ(finder().aheadLen2, 3);
  EXPECT_EQ(finder().aheadAge2, 1);
}

TEST_F(MatchFinderTest, SearchAheadExtendsItsBestCandidateBackwards) {
  std::string data = Noise(40, 21);
  data += "Qabcdefgh" + Noise(20, 22) + "Qabcdefgh" + Noise(10, 23);
  const size_t at = 69;
  Load(finder(), data, at);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 8);
  EXPECT_EQ(finder().aheadPos, 41);
  EXPECT_EQ(finder().hereLen, 9);
  EXPECT_EQ(finder().herePos, 40);
}

TEST_F(MatchFinderTest, TiesKeepTheNearerCandidateAhead) {
  std::string data = Noise(40, 31);
  data += "xabcdefY" + Noise(15, 32) + "zabcdefW" + Noise(15, 33) + "xabcdefV" + Noise(10, 34);
  const size_t at = 86;
  Load(finder(), data, at);
  finder().SearchAhead();
  EXPECT_EQ(finder().aheadLen, 6);
  EXPECT_EQ(finder().aheadPos, 64);  // the nearer of the two equal ones
  // The farther one still extends backwards, since its byte before is 'x'.
  EXPECT_EQ(finder().hereLen, 7);
  EXPECT_EQ(finder().herePos, 40);
}


// The searches as the plain description of the algorithm gives them: one link at a time and
// byte by byte, through the position arithmetic. The finder's own searches follow far links
// and single links at once and compare blocks; they must give the same results in every
// field.
struct SearchResults {
  uint16_t aheadLen, aheadPos, aheadAge, aheadLen2, aheadPos2, aheadAge2;
  uint16_t hereLen, herePos, hereLen2, herePos2, checkOffset, maxLen;
  bool operator==(const SearchResults&) const = default;
};

SearchResults ResultsOf(const MatchFinder& f) {
  return {f.aheadLen, f.aheadPos, f.aheadAge, f.aheadLen2, f.aheadPos2, f.aheadAge2,
          f.hereLen,  f.herePos,  f.hereLen2, f.herePos2, f.checkOffset, f.maxLen};
}

uint8_t ByteAt(const MatchFinder& f, uint32_t p, uint32_t k) { return f.window[WindowAdd(p, k % kWindowSize)]; }

uint16_t PlainCandidateLength(const MatchFinder& f, uint16_t s, uint16_t c, uint16_t k, uint16_t m) {
  if (ByteAt(f, c, k) != ByteAt(f, s, k) || f.window[c] != f.window[s]) return 0;
  uint16_t len = 2;
  while (len < m && WindowAdd(c, len + 1u) != s && ByteAt(f, s, len) == ByteAt(f, c, len)) ++len;
  return len;
}

void PlainSearchAhead(const MatchFinder& f, SearchResults& r) {
  const uint16_t q = WindowAdd(f.cur, 1);
  const uint16_t h = f.Hash3(q);
  r.aheadLen = 0;
  if (f.CountOf(h) <= f.skipThreshold) return;
  const uint32_t ageBase = f.CountOf(h) + 1u;
  uint32_t n = std::min<uint32_t>(f.CountOf(h), f.aheadSearchDepth);
  const auto m = static_cast<uint16_t>(f.lookaheadCount - 1);
  r.maxLen = m;
  r.hereLen = r.hereLen2 = r.aheadLen2 = r.aheadAge = r.aheadAge2 = 0;
  const uint8_t x = f.window[f.cur];
  uint16_t k = 0;
  uint16_t c = f.ChainHead(h);
  while (n > 0) {
    const uint16_t len = PlainCandidateLength(f, q, c, k, m);
    const uint16_t before = WindowSub(c, 1);
    if (len != 0 && len > r.aheadLen) {
      r.aheadLen2 = r.aheadLen;
      r.aheadPos2 = r.aheadPos;
      r.aheadAge2 = r.aheadAge;
      r.aheadLen = len;
      r.aheadPos = c;
      r.aheadAge = static_cast<uint16_t>(ageBase - n);
      k = static_cast<uint16_t>(len - 1);
      if (len > 2 && f.window[before] == x) {
        r.hereLen2 = r.hereLen;
        r.herePos2 = r.herePos;
        r.hereLen = static_cast<uint16_t>(len + 1);
        r.herePos = before;
        if (len == m) break;
      }
    } else if (len != 0 && len == r.aheadLen && len + 1 != r.hereLen && f.window[before] == x) {
      r.hereLen2 = r.hereLen;
      r.herePos2 = r.herePos;
      r.hereLen = static_cast<uint16_t>(len + 1);
      r.herePos = before;
      if (len == m) break;
    }
    if (--n == 0) break;
    c = f.ChainNext(c);
  }
}

void PlainSearchHere(const MatchFinder& f, SearchResults& r) {
  const uint16_t h = f.Hash3(f.cur);
  int32_t n = f.CountOf(h);
  if (n <= f.skipThreshold) return;
  n = std::min<int32_t>(n, f.curSearchDepth);
  uint16_t c = f.ChainHead(h);
  if (r.herePos != kNoPosition) {
    n -= f.stepsDone;
    if (n <= 0) return;
    c = r.herePos;
  }
  while (n > 0) {
    const uint16_t len = PlainCandidateLength(f, f.cur, c, r.checkOffset, r.maxLen);
    if (len != 0 && len > r.hereLen) {
      r.hereLen2 = r.hereLen;
      r.herePos2 = r.herePos;
      r.hereLen = len;
      r.herePos = c;
      if (len >= r.maxLen) break;
      r.checkOffset = len;
    }
    if (--n == 0) break;
    c = f.ChainNext(c);
  }
}

// Words of a small vocabulary: long chains, many ties, matches of every length, runs, and
// (past 64050 bytes) the window's wrap.
std::string Prose(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"the ", "then ", "there ", "other ", "these ", "he ",
                                       "theme ", "mother ", "q", "aaaaaaa", "\n", "thee "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < n) text += kWords[random() % 12];
  text.resize(n);
  return text;
}

// Codes `data` through f step by step, with advances of 1 (resuming the walk of the
// candidate found, as after a literal) and of random lengths, and checks at every step
// that both searches give what the plain walks give. Returns the steps checked.
enum class Linking { kFar, kSingle, kSecond };

uint32_t ExpectSearchesMatchThePlainWalks(MatchFinder& f, const std::string& data, uint16_t aheadDepth,
                                          uint16_t curDepth, uint32_t seed, Linking linking = Linking::kFar,
                                          uint32_t expectedBytes = 0) {
  f.expectedBytes = expectedBytes;
  f.farLinked = linking == Linking::kFar;
  f.secondLinked = linking == Linking::kSecond;
  f.aheadSearchDepth = aheadDepth;
  f.curSearchDepth = curDepth;
  // The settings come first: they choose the tables. With second links and a walk of one
  // candidate at cur there is no table of single links, so nothing here may read one.
  InitMatchFinder(f);
  for (uint16_t p = 0; p < 3; ++p) f.Store(p, static_cast<uint8_t>(data[p]));
  f.cur = f.writePos = 3;
  f.lookaheadCount = 0;
  // Second links alone keep no single links for the plain walks to follow: they walk a
  // finder with single links that is given the same bytes and steps.
  std::unique_ptr<MatchFinder> shadow;
  if (linking == Linking::kSecond && curDepth <= 1) {
    shadow = std::make_unique<MatchFinder>();
    shadow->farLinked = false;
    shadow->aheadSearchDepth = aheadDepth;
    shadow->curSearchDepth = curDepth;
    InitMatchFinder(*shadow);
    for (uint16_t p = 0; p < 3; ++p) shadow->Store(p, static_cast<uint8_t>(data[p]));
    shadow->cur = shadow->writePos = 3;
    shadow->lookaheadCount = 0;
  }
  MatchFinder& plain = shadow ? *shadow : f;
  std::mt19937 random(seed);
  size_t next = 3;
  uint32_t checked = 0;
  for (uint32_t step = 0; next < data.size() || f.lookaheadCount > 3; ++step) {
    // Hashing off for a stretch, and a skip threshold for another, as the encoder's modes
    // and block settings would have them.
    f.hashing = plain.hashing = !(step >= 9000 && step < 11000);
    f.skipThreshold = plain.skipThreshold = step >= 14000 && step < 16000 ? 2 : 0;
    const uint16_t target = static_cast<uint16_t>(260 + (step / 500) % 5 * 250);
    while (next < data.size() && f.lookaheadCount < target) {
      f.AppendByte(static_cast<uint8_t>(data[next]));
      if (shadow) shadow->AppendByte(static_cast<uint8_t>(data[next]));
      ++next;
    }
    if (f.lookaheadCount <= 3) {
      f.Advance(1);
      if (shadow) shadow->Advance(1);
      continue;
    }
    SearchResults expected = ResultsOf(f);
    PlainSearchAhead(plain, expected);
    f.SearchAhead();
    EXPECT_EQ(ResultsOf(f), expected) << "SearchAhead at step " << step;
    if (ResultsOf(f) != expected) return checked;
    const SearchResults ahead = ResultsOf(f);

    // A fresh search at cur with the bounds the parse would set.
    f.herePos = kNoPosition;
    f.hereLen = 2;
    f.hereLen2 = 0;
    f.checkOffset = static_cast<uint16_t>(ahead.aheadLen >= 3 ? ahead.aheadLen - 2 : 2);
    f.maxLen = ahead.aheadLen >= 3 ? ahead.aheadLen : 3;
    expected = ResultsOf(f);
    PlainSearchHere(plain, expected);
    f.SearchHere();
    EXPECT_EQ(ResultsOf(f), expected) << "SearchHere at step " << step;
    if (ResultsOf(f) != expected) return checked;
    ++checked;

    const uint16_t advance =
        random() % 4 == 0 ? static_cast<uint16_t>(1 + random() % std::min<uint32_t>(f.lookaheadCount - 1, 40)) : 1;
    f.Advance(advance);
    if (shadow) shadow->Advance(advance);
    // The next position resumes the walk of the candidate found for it, as after a literal.
    if (advance == 1 && ahead.aheadLen >= 3 && f.lookaheadCount > 3) {
      f.herePos = f.herePos2 = ahead.aheadPos;
      f.hereLen = f.hereLen2 = ahead.aheadLen;
      f.checkOffset = ahead.aheadLen;
      f.stepsDone = plain.stepsDone = ahead.aheadAge;
      f.maxLen = static_cast<uint16_t>(std::min<uint32_t>(f.lookaheadCount - 1u, ahead.aheadLen + 5u));
      expected = ResultsOf(f);
      PlainSearchHere(plain, expected);
      f.SearchHere();
      EXPECT_EQ(ResultsOf(f), expected) << "resumed SearchHere at step " << step;
      if (ResultsOf(f) != expected) return checked;
    }
  }
  return checked;
}

TEST_F(MatchFinderTest, SearchesFindWhatAWalkOfSingleLinksFinds) {
  // The deep strengths' depths with far links; the fast strength's with its second links,
  // and with single links.
  for (const int strength : {0, 1, 2}) {
    SCOPED_TRACE(strength == 0 ? "depths 400 and 200" : strength == 1 ? "depths 12 and 1" : "depths 12 and 1, single links");
    const std::string data = Prose(150000, 77 + (strength == 0 ? 0 : 1));
    const Linking linking = strength == 0 ? Linking::kFar : strength == 1 ? Linking::kSecond : Linking::kSingle;
    const uint32_t checked = ExpectSearchesMatchThePlainWalks(finder(), data, strength == 0 ? 400 : 12,
                                                              strength == 0 ? 200 : 1, 5, linking);
    EXPECT_GT(checked, 20000u);
  }
}

// Inputs at the edges of the walks: chains shorter and longer than a far link reaches, walk
// depths that end inside a stretch of far links, a best length growing past the first
// compared block in the middle of a stretch, candidates at position 0 (whose byte before is
// the window's last), the window's wrap, long repeats and incompressible bytes.
TEST_F(MatchFinderTest, SearchesMatchThePlainWalksAtTheWalksEdges) {
  std::string period3;
  while (period3.size() < 66000) period3 += "abc";
  // Repeats whose common length grows past 15 and 31 candidate by candidate.
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string growing;
  for (int i = 0; growing.size() < 12000; ++i) {
    growing += Noise(7, 900 + static_cast<uint32_t>(i) % 3) + alphabet.substr(0, static_cast<size_t>(4 + i % 29));
  }
  // The string at position 0 comes back after 0xFF, the byte the window's last position
  // holds until the window is full: a tie there extends backwards across the wrap.
  const std::string start = "Zq#" + Noise(30, 41);
  std::string atZero = start + Noise(200, 42);
  for (int i = 0; i < 6; ++i) atZero += "\xFF" + start.substr(0, static_cast<size_t>(5 + 4 * i)) + Noise(20, 43 + i);
  // Short copies of one string, each cut or changed at a different byte and close to the
  // one before: lengths end at every byte of the first block and around it, and the
  // distance often limits them before the bytes do.
  const std::string base = "KLMNOPQRSTUVWXYZklmnop";
  std::string endings;
  for (int i = 0; endings.size() < 8000; ++i) {
    std::string copy = base;
    copy[static_cast<size_t>(i % 19)] = '#';
    endings += copy.substr(0, static_cast<size_t>(4 + i % 17)) + Noise(static_cast<uint32_t>(i % 5), 60 + static_cast<uint32_t>(i));
  }
  struct Case {
    const char* name;
    std::string data;
    bool everyDepth;  // else only two shallow ones (the plain walk is slow on long repeats)
  };
  const Case cases[] = {
      {"one byte repeated", std::string(6000, 'a'), true},
      {"period three", period3.substr(0, 6000), true},
      {"one byte repeated past the window", std::string(66000, 'a'), false},
      {"period three past the window", period3, false},
      {"lengths growing past both blocks", growing, true},
      {"the string at position 0 again", atZero, true},
      {"incompressible", Noise(20000, 44), true},
      {"prose", Prose(20000, 45), true},
      {"tiny", "abcabcab", true},
      {"lengths ending at every byte of the first block", endings, true},
  };
  // Depths below, at and around multiples of the far link distance.
  const uint16_t depths[][2] = {{400, 200}, {12, 1}, {1, 1}, {3, 2}, {4, 4}, {5, 3}, {8, 7}, {9, 9}};
  for (const Case& c : cases) {
    for (const auto& d : depths) {
      if (!c.everyDepth && d[0] != 12 && d[0] != 5) continue;
      // With the far links, by single links alone, and by the two chains of second links
      // the fast strength walks (with single links kept too where the walk at cur is deeper).
      for (const Linking linking : {Linking::kFar, Linking::kSingle, Linking::kSecond}) {
        static const char* const kNames[] = {", far links", ", single links", ", second links"};
        SCOPED_TRACE(std::string(c.name) + ", depths " + std::to_string(d[0]) + " and " +
                     std::to_string(d[1]) + kNames[static_cast<int>(linking)]);
        ExpectSearchesMatchThePlainWalks(finder(), c.data, d[0], d[1], 6, linking);
        if (HasFailure()) return;
      }
    }
  }
}

// A short source's buckets live in a table sized to it instead of the wide tables; the
// finder is told the source's size before it starts.
TEST_F(MatchFinderTest, AShortSourceLeavesTheWideBucketTablesUnallocated) {
  struct Case {
    uint32_t expectedBytes;
    bool compact;
  };
  const Case cases[] = {{0, false}, {1, true}, {1024, true}, {kCompactBucketsLimit, true},
                        {kCompactBucketsLimit + 1, false}, {1000000, false}};
  for (const Case& c : cases) {
    auto f = std::make_unique<MatchFinder>();
    f->expectedBytes = c.expectedBytes;
    InitMatchFinder(*f);
    EXPECT_EQ(f->compactBuckets, c.compact) << c.expectedBytes;
    EXPECT_EQ(f->heads == nullptr, c.compact) << c.expectedBytes;
    EXPECT_EQ(f->count == nullptr, c.compact) << c.expectedBytes;
    // Room for a bucket per byte, whatever the bytes.
    if (c.compact) {
      EXPECT_GE(f->compact.room, c.expectedBytes);
    }
    FreeMatchFinder(*f);
  }
}

// Two finders given the same bytes and steps, one with the wide tables and one told the
// source is short: every search gives the same results in every field, and every bucket the
// same count and heads, also after the short source's buckets moved to the wide tables
// because it brought more than it was said to (and on past the window's wrap).
void ExpectLayoutsAgree(const std::string& data, uint32_t expectedBytes, bool widens, Linking linking,
                        uint16_t aheadDepth, uint16_t curDepth, uint32_t seed) {
  auto wide = std::make_unique<MatchFinder>();
  auto compact = std::make_unique<MatchFinder>();
  for (MatchFinder* f : {wide.get(), compact.get()}) {
    f->farLinked = linking == Linking::kFar;
    f->secondLinked = linking == Linking::kSecond;
    f->aheadSearchDepth = aheadDepth;
    f->curSearchDepth = curDepth;
    f->expectedBytes = f == wide.get() ? 0 : expectedBytes;
    InitMatchFinder(*f);
    for (uint16_t p = 0; p < 3; ++p) f->Store(p, static_cast<uint8_t>(data[p]));
    f->cur = f->writePos = 3;
    f->lookaheadCount = 0;
  }
  ASSERT_FALSE(wide->compactBuckets);
  ASSERT_TRUE(compact->compactBuckets);
  const auto expectSameBuckets = [&](uint32_t step) {
    for (uint32_t h = 0; h < kHashBuckets; ++h) {
      const auto hash = static_cast<uint16_t>(h);
      ASSERT_EQ(compact->CountOf(hash), wide->CountOf(hash)) << "bucket " << h << " at step " << step;
      ASSERT_EQ(compact->HeadsOf(hash), wide->HeadsOf(hash)) << "bucket " << h << " at step " << step;
    }
  };
  std::mt19937 random(seed);
  size_t next = 3;
  for (uint32_t step = 0; next < data.size() || wide->lookaheadCount > 3; ++step) {
    for (MatchFinder* f : {wide.get(), compact.get()}) {
      f->hashing = !(step >= 300 && step < 400);
      f->skipThreshold = step >= 500 && step < 600 ? 2 : 0;
    }
    // Stretches of every length, as the encoder appends them.
    const uint32_t target = 260 + (step / 200) % 5 * 250;
    while (next < data.size() && wide->lookaheadCount < target) {
      const auto n = static_cast<uint32_t>(std::min<size_t>(data.size() - next, 1 + random() % 70));
      const auto* bytes = reinterpret_cast<const uint8_t*>(data.data() + next);
      wide->AppendBytes(bytes, n);
      compact->AppendBytes(bytes, n);
      next += n;
    }
    if (wide->lookaheadCount > 3) {
      wide->SearchAhead();
      compact->SearchAhead();
      ASSERT_EQ(ResultsOf(*compact), ResultsOf(*wide)) << "SearchAhead at step " << step;
      const SearchResults ahead = ResultsOf(*wide);
      for (MatchFinder* f : {wide.get(), compact.get()}) {
        f->herePos = kNoPosition;
        f->hereLen = 2;
        f->hereLen2 = 0;
        f->checkOffset = static_cast<uint16_t>(ahead.aheadLen >= 3 ? ahead.aheadLen - 2 : 2);
        f->maxLen = ahead.aheadLen >= 3 ? ahead.aheadLen : 3;
        f->SearchHere();
      }
      ASSERT_EQ(ResultsOf(*compact), ResultsOf(*wide)) << "SearchHere at step " << step;
    }
    const uint16_t advance =
        wide->lookaheadCount > 4 && random() % 4 == 0
            ? static_cast<uint16_t>(1 + random() % std::min<uint32_t>(wide->lookaheadCount - 1u, 300))
            : 1;
    wide->Advance(advance);
    compact->Advance(advance);
    if (step % 97 == 0) expectSameBuckets(step);
    if (::testing::Test::HasFatalFailure()) return;
  }
  expectSameBuckets(~0u);
  // Only a source with more distinct strings than it was said to have bytes moves them.
  EXPECT_EQ(compact->compactBuckets, !widens);
  FreeMatchFinder(*wide);
  FreeMatchFinder(*compact);
}

TEST_F(MatchFinderTest, AShortSourcesBucketsHoldWhatTheWideTablesHold) {
  std::string repeats;
  while (repeats.size() < 1500) repeats += "abc" + std::string(repeats.size() % 23, 'z');
  // Until the window wraps, the string counted out of its bucket at every byte stored is one
  // of the 0xFF bytes not yet stored: its bucket must count that too once it holds entries.
  std::string ones;
  for (uint32_t i = 0; ones.size() < 1500; ++i) ones += Prose(40, 200 + i) + std::string(3 + i % 3, '\xFF');
  struct Case {
    const char* name;
    std::string data;
    uint32_t expectedBytes;
    bool widens;
  };
  const Case cases[] = {
      {"prose of the size said", Prose(1000, 91), 1000, false},
      {"incompressible, a bucket for nearly every byte", Noise(kCompactBucketsLimit, 92), kCompactBucketsLimit,
       false},
      {"repeats and runs", repeats, static_cast<uint32_t>(repeats.size()), false},
      {"tiny", "abcab", 5, false},
      {"bytes 0xFF, as the window's unstored bytes are", ones, static_cast<uint32_t>(ones.size()), false},
      {"few distinct strings, on past the window's wrap", Prose(70000, 98), kCompactBucketsLimit, false},
      {"less than said", Prose(700, 93), kCompactBucketsLimit, false},
      {"more than said, but few distinct strings", Prose(6000, 94), 1000, false},
      {"more than said", Prose(3000, 95) + Noise(3000, 95), 1000, true},
      {"incompressible, more than said", Noise(5000, 96), 700, true},
      {"far more than said, past the window's wrap", Prose(70000, 97) + Noise(3000, 97), 64, true},
  };
  for (const Case& c : cases) {
    for (const Linking linking : {Linking::kFar, Linking::kSingle, Linking::kSecond}) {
      SCOPED_TRACE(std::string(c.name) + (linking == Linking::kFar      ? ", far links"
                                          : linking == Linking::kSingle ? ", single links"
                                                                        : ", second links"));
      if (linking == Linking::kFar) {
        ExpectLayoutsAgree(c.data, c.expectedBytes, c.widens, linking, 400, 200, 7);
      } else {
        ExpectLayoutsAgree(c.data, c.expectedBytes, c.widens, linking, 12, 1, 7);
      }
      if (HasFatalFailure()) return;
    }
  }
}

// The searches over a short source's buckets find what the plain walks find, before and
// after the buckets move to the wide tables.
TEST_F(MatchFinderTest, SearchesOverAShortSourcesBucketsMatchThePlainWalks) {
  for (const uint32_t expected : {1500u, 400u}) {
    for (const Linking linking : {Linking::kFar, Linking::kSingle, Linking::kSecond}) {
      SCOPED_TRACE("said " + std::to_string(expected) + " bytes, linking " + std::to_string(static_cast<int>(linking)));
      const uint32_t checked =
          ExpectSearchesMatchThePlainWalks(finder(), Prose(1500, 97), linking == Linking::kFar ? 400 : 12,
                                           linking == Linking::kFar ? 200 : 1, 8, linking, expected);
      EXPECT_GT(checked, 200u);
    }
  }
}

}  // namespace
}  // namespace kavsol
