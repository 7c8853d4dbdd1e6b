// Restorations through one kept context give exactly what fresh restorations give, whatever
// the context restored before: intact archives of every method, damaged ones, arbitrary
// stream bits behind valid headers, a large archive after a small one and the other way
// round, a sink that gives up half way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/archive_codec.h"
#include "api/restoration_context.h"
#include "core/crc.h"
#include "core/kept_bytes.h"
#include "core/memory_sink.h"
#include "kavsol/kavsol.h"
#include "library_inputs.h"

namespace kavsol::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const std::string& data, const char* letters) {
  MethodChoice choice;
  EXPECT_TRUE(ChooseMethod(letters, choice));
  StoredFile file;
  file.Name = "DATA.BIN";
  CoderEvents events;
  Bytes archive;
  EXPECT_EQ(CompressArchive(reinterpret_cast<const uint8_t*>(data.data()), data.size(), choice,
                            file, events, archive),
            CoderResult::kOk);
  return archive;
}

void SetField(Bytes& archive, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    archive[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The header made valid again for what it now says: packed size, packed checksum, check byte.
void Reseal(Bytes& archive) {
  SetField(archive, 18, static_cast<uint32_t>(archive.size() - kHeaderSize), 4);
  SetField(archive, 6, CrcUpdate(0xFFFFFFFFu, archive.data() + kHeaderSize,
                                 archive.size() - kHeaderSize), 4);
  HeaderFields header;
  (void)ReadArchiveHeader(archive.data(), archive.size(), header);
  archive[5] = HeaderCheck(header);
}

uint32_t g_seed = 99;
uint8_t Noise() {
  g_seed = g_seed * 1103515245u + 12345u;
  return static_cast<uint8_t>(g_seed >> 16);
}

struct Case {
  std::string name;
  Bytes archive;
};

// Intact archives, with damaged ones and arbitrary streams between them, small and large
// in turn, every method.
std::vector<Case> Sequence() {
  const std::vector<LibraryInput> inputs = LibraryInputs();
  std::vector<Case> cases;
  const std::vector<const char*> methods = {"B", "M2", "H", "A", "S", "F", "M4", "N", "M1", "M3",
                                            "M"};
  for (size_t m = 0; m < methods.size(); ++m) {
    const char* method = methods[m];
    const LibraryInput& large = inputs[(m % 2 == 0) ? 0 : 8];  // text, or sound and text
    const LibraryInput& small = inputs[3 + m % 4];             // 100 bytes .. 65,001
    const std::string tag = std::string("-m") + method + " ";
    const Bytes big = Compress(large.bytes, method);
    const Bytes little = Compress(small.bytes, method);
    cases.push_back({tag + large.name, big});

    // A packed byte flipped, the header left as it was: damaged data.
    Bytes flipped = big;
    flipped[flipped.size() / 2] ^= 0x10;
    cases.push_back({tag + "flipped byte", flipped});
    cases.push_back({tag + small.name + " after damage", little});

    // The packed data cut short and the header mended to fit: the decoder runs out.
    Bytes cut = big;
    cut.resize(kHeaderSize + (cut.size() - kHeaderSize) / 3);
    Reseal(cut);
    cases.push_back({tag + "cut short, header mended", cut});

    // Noise behind an intact header of the method, packed checksum mended: the decoder
    // decodes arbitrary bits (trees, tables, a grown store) and stops somewhere.
    Bytes noise = big;
    for (size_t i = kHeaderSize + 20; i < noise.size(); ++i) noise[i] = Noise();
    Reseal(noise);
    cases.push_back({tag + "noise after 20 packed bytes", noise});

    // The header's size made smaller: more data than it says.
    Bytes shrunk = big;
    SetField(shrunk, 22, static_cast<uint32_t>(large.bytes.size() / 2), 4);
    Reseal(shrunk);
    cases.push_back({tag + "size halved", shrunk});

    cases.push_back({tag + large.name + " again", big});
    cases.push_back({tag + small.name, little});
  }
  // Arbitrary streams in every LZBAH mode with claimed sizes from 256 bytes to 1 MB, as the
  // fuzz target makes them.
  for (uint16_t mode = 3; mode <= 7; ++mode) {
    for (int32_t claimed : {256, 70000, 1 << 20}) {
      Bytes stream = Compress(inputs[0].bytes.substr(0, 3000), "B");
      stream.resize(kHeaderSize + 2000);
      for (size_t i = kHeaderSize; i < stream.size(); ++i) stream[i] = Noise();
      SetField(stream, 14, mode, 2);
      SetField(stream, 22, static_cast<uint32_t>(claimed), 4);
      Reseal(stream);
      cases.push_back({"mode " + std::to_string(mode) + " noise, size " + std::to_string(claimed),
                       stream});
    }
  }
  // Headers the restoration refuses before decoding.
  Bytes shortArchive(20, 'K');
  cases.push_back({"shorter than a header", shortArchive});
  Bytes unknownMethod = cases.front().archive;
  SetField(unknownMethod, 14, 9, 2);
  Reseal(unknownMethod);
  cases.push_back({"unknown method", unknownMethod});
  cases.push_back({"the first once more", cases.front().archive});
  return cases;
}

// Counts what the restoration told its caller.
class Recorder final : public CoderEvents {
 public:
  void Phase(CoderPhase phase) override { told += "P" + std::to_string(static_cast<int>(phase)); }
  void Progress(int64_t done, int64_t total) override {
    told += " " + std::to_string(done) + "/" + std::to_string(total);
  }
  std::string told;
};

struct Outcome {
  CoderResult result = CoderResult::kOk;
  HeaderFields header;
  Bytes data;
  std::string told;
};

bool operator==(const Outcome& a, const Outcome& b) {
  const auto fields = [](const HeaderFields& h) {
    return std::to_string(h.Version) + " " + std::to_string(h.Check) + " " +
           std::to_string(h.ExternalCrc) + " " + std::to_string(h.InternalCrc) + " " +
           std::to_string(h.Method) + " " + std::to_string(h.PackedSize) + " " +
           std::to_string(h.Size) + " " + std::to_string(h.Time) + " " + std::to_string(h.Attr) +
           " " + h.NameField;
  };
  return a.result == b.result && fields(a.header) == fields(b.header) && a.data == b.data &&
         a.told == b.told;
}

// What reached the sink is compared too, whatever the result: RestoreArchiveTo passes on
// what it restored block by block.
Outcome Restore(RestorationContext* context, const Bytes& archive) {
  Outcome outcome;
  Recorder events;
  MemorySink sink;
  outcome.result =
      context == nullptr
          ? RestoreArchiveTo(archive.data(), archive.size(), events, outcome.header, sink)
          : RestoreArchiveTo(*context, archive.data(), archive.size(), events, outcome.header,
                             sink);
  outcome.data = sink.Bytes();
  outcome.told = events.told;
  return outcome;
}

TEST(RestorationContext, ArchivesRestoredInTurnGiveWhatFreshRestorationsGive) {
  const std::vector<Case> cases = Sequence();
  std::vector<Outcome> fresh;
  for (const Case& c : cases) fresh.push_back(Restore(nullptr, c.archive));
  // The table holds every kind of ending.
  std::vector<bool> seen(8, false);
  for (const Outcome& o : fresh) seen[static_cast<size_t>(o.result)] = true;
  for (CoderResult r : {CoderResult::kOk, CoderResult::kDamagedData,
                        CoderResult::kRestoredMismatch, CoderResult::kDamagedHeader,
                        CoderResult::kUnsupported, CoderResult::kOutputLimit}) {
    EXPECT_TRUE(seen[static_cast<size_t>(r)]) << static_cast<int>(r);
  }

  RestorationContext context;
  // Forwards, then backwards through the same context (each archive now follows what came
  // after it before), then forwards again.
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t k = 0; k < cases.size(); ++k) {
      const size_t i = pass == 1 ? cases.size() - 1 - k : k;
      SCOPED_TRACE("pass " + std::to_string(pass) + ": " + cases[i].name);
      const Outcome reused = Restore(&context, cases[i].archive);
      EXPECT_TRUE(reused == fresh[i]) << "result " << static_cast<int>(reused.result) << " against "
                                      << static_cast<int>(fresh[i].result) << ", "
                                      << reused.data.size() << " bytes against "
                                      << fresh[i].data.size();
    }
  }
}

// Takes the first 100,000 bytes, then refuses.
class GivingUpSink final : public ByteSink {
 public:
  bool Write(const uint8_t* bytes, uint32_t length) override {
    if (taken_.size() + length > 100000) return false;
    taken_.insert(taken_.end(), bytes, bytes + length);
    return true;
  }
  bool WriteAt(int32_t, const uint8_t*, uint32_t) override { return false; }
  int64_t Size() const override { return static_cast<int64_t>(taken_.size()); }

 private:
  Bytes taken_;
};

TEST(RestorationContext, ARestorationWhoseSinkGaveUpLeavesNothingForTheNext) {
  const std::string text = LibraryInputs()[0].bytes;
  RestorationContext context;
  for (const char* method : {"B", "H", "A", "M3", "S"}) {
    SCOPED_TRACE(method);
    const Bytes archive = Compress(text, method);
    GivingUpSink refusing;
    CoderEvents events;
    HeaderFields header;
    EXPECT_EQ(RestoreArchiveTo(context, archive.data(), archive.size(), events, header, refusing),
              CoderResult::kSinkFailed);
    Bytes data;
    EXPECT_EQ(RestoreArchive(context, archive.data(), archive.size(), events, header, data),
              CoderResult::kOk);
    EXPECT_TRUE(data == Bytes(text.begin(), text.end()));
  }
}

TEST(RestorationContext, TheCInterfaceGivesWhatKavsolRestoreGives) {
  kavsol_restore_context* context = kavsol_restore_context_create();
  ASSERT_NE(context, nullptr);
  for (const Case& c : Sequence()) {
    SCOPED_TRACE(c.name);
    kavsol_header alone{};
    void* aloneData = nullptr;
    size_t aloneSize = 0;
    const kavsol_result aloneResult =
        kavsol_restore(c.archive.data(), c.archive.size(), &alone, &aloneData, &aloneSize);
    kavsol_header kept{};
    void* keptData = reinterpret_cast<void*>(1);
    size_t keptSize = 1;
    const kavsol_result keptResult = kavsol_restore_with_context(
        context, c.archive.data(), c.archive.size(), &kept, &keptData, &keptSize);
    EXPECT_EQ(keptResult, aloneResult);
    EXPECT_EQ(std::memcmp(&kept, &alone, sizeof kept), 0);
    ASSERT_EQ(keptSize, aloneSize);
    EXPECT_EQ(keptData == nullptr, aloneData == nullptr);
    if (keptSize != 0) {
      EXPECT_EQ(std::memcmp(keptData, aloneData, keptSize), 0);
    }
    kavsol_free(aloneData);
    kavsol_free(keptData);
  }
  kavsol_restore_context_free(context);
  kavsol_restore_context_free(nullptr);
}

TEST(RestorationContext, TheCInterfaceRefusesANullContext) {
  const Bytes archive = Compress(LibraryInputs()[0].bytes.substr(0, 5000), "B");
  void* data = reinterpret_cast<void*>(1);
  size_t size = 1;
  EXPECT_EQ(kavsol_restore_with_context(nullptr, archive.data(), archive.size(), nullptr, &data,
                                        &size),
            KAVSOL_BAD_ARGUMENT);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(KeptBytes, GrowingKeepsTheBytesAskedForInPlaceOrInANewBlock) {
  KeptBytes kept;
  uint8_t* block = kept.Provide(100);
  for (size_t i = 0; i < 100; ++i) block[i] = static_cast<uint8_t>(i);
  // Into a new block: the 60 bytes from offset 40 land at offset 10.
  block = kept.Grow(1000, 40, 60, 10);
  for (size_t i = 0; i < 60; ++i) ASSERT_EQ(block[10 + i], static_cast<uint8_t>(40 + i)) << i;
  // A smaller user, then a larger one within the block: the same block, grown in place, and
  // an overlapping move forward and back.
  uint8_t* const same = kept.Provide(50);
  EXPECT_EQ(same, block);
  for (size_t i = 0; i < 50; ++i) same[i] = static_cast<uint8_t>(200 + i);
  EXPECT_EQ(kept.Grow(900, 0, 50, 20), same);
  for (size_t i = 0; i < 50; ++i) ASSERT_EQ(same[20 + i], static_cast<uint8_t>(200 + i)) << i;
  EXPECT_EQ(kept.Grow(900, 20, 50, 5), same);
  for (size_t i = 0; i < 50; ++i) ASSERT_EQ(same[5 + i], static_cast<uint8_t>(200 + i)) << i;
  // Moved, the block goes with it.
  KeptBytes other = std::move(kept);
  EXPECT_EQ(other.Provide(900), same);
  EXPECT_NE(kept.Provide(10), same);
}

// A move within the block is done in pieces (see kept_bytes.cpp): whatever the overlap and
// its direction, the block must read as after one memmove.
TEST(KeptBytes, AMoveInPlaceLeavesTheBlockAsOneMemmoveWould) {
  constexpr size_t kBlock = 140000;
  for (const size_t length : {size_t{1}, size_t{5000}, size_t{20000}, size_t{64050}}) {
    for (const size_t gap : {size_t{1}, size_t{7}, size_t{605}, size_t{1454}, size_t{4095},
                             size_t{4096}, size_t{4097}, length - 1, length, length + 3}) {
      if (gap == 0) continue;
      for (const bool down : {true, false}) {
        const size_t from = down ? 100 + gap : 100;
        const size_t to = down ? 100 : 100 + gap;
        KeptBytes kept;
        uint8_t* block = kept.Provide(kBlock);
        for (size_t i = 0; i < kBlock; ++i) block[i] = static_cast<uint8_t>(i * 7 + i / 251);
        Bytes expected(block, block + kBlock);
        std::memmove(expected.data() + to, expected.data() + from, length);
        ASSERT_EQ(kept.Grow(kBlock, from, length, to), block);
        ASSERT_EQ(Bytes(block, block + kBlock), expected)
            << "length " << length << ", gap " << gap << (down ? ", down" : ", up");
      }
    }
  }
}

}  // namespace
}  // namespace kavsol::test
