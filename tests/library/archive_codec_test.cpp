// Restoring into a caller's sink: never more than the header's size reaches it, and a sink
// that refuses a block ends the restoration with that result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/archive_codec.h"
#include "core/memory_sink.h"
#include "library_inputs.h"

namespace kavsol::test {
namespace {

// Compresses `text` in memory with the method that `letters` selects and returns the whole archive
// for a test to shrink or restore. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value, so after a failure the caller still gets whatever `archive`
// holds.
std::vector<uint8_t> Archive(const std::string& text, const char* letters) {
  MethodChoice choice;
  EXPECT_TRUE(ChooseMethod(letters, choice));
  StoredFile file;
  file.Name = "TEXT.TXT";
  CoderEvents events;
  std::vector<uint8_t> archive;
  EXPECT_EQ(CompressArchive(reinterpret_cast<const uint8_t*>(text.data()), text.size(), choice,
                            file, events, archive),
            CoderResult::kOk);
  return archive;
}

// The header's size made smaller, with a check byte that fits again.
void Shrink(std::vector<uint8_t>& archive, int32_t size) {
  // Low byte first: 70000 is 0x11170, so offsets 22 to 25 become 70 11 01 00.
  for (int i = 0; i < 4; ++i) {
    archive[22 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  }
  // The result is dropped because the check byte still belongs to the old size; the fields are
  // read to compute the new one.
  HeaderFields header;
  (void)ReadArchiveHeader(archive.data(), archive.size(), header);
  archive[5] = HeaderCheck(header);
}

class RefusingSink final : public ByteSink {
 public:
  // Counts the refused block too, so Size() is what was offered: a running total of 99999 is
  // accepted, 100000 is not.
  bool Write(const uint8_t*, uint32_t length) override {
    taken_ += length;
    return taken_ < 100000;
  }
  bool WriteAt(int32_t, const uint8_t*, uint32_t) override { return false; }
  int64_t Size() const override { return taken_; }

 private:
  int64_t taken_ = 0;
};

TEST(RestoreArchiveTo, NoMoreThanTheHeadersSizeReachesTheSink) {
  const std::string text = LibraryInputs()[0].bytes;
  for (const char* letters : {"S", "H", "A", "B", "M1"}) {
    SCOPED_TRACE(letters);
    std::vector<uint8_t> archive = Archive(text, letters);
    Shrink(archive, 70000);
    MemorySink sink;
    CoderEvents events;
    HeaderFields header;
    EXPECT_EQ(RestoreArchiveTo(archive.data(), archive.size(), events, header, sink),
              CoderResult::kOutputLimit);
    EXPECT_LE(sink.Size(), 70000);
  }
}

TEST(RestoreArchiveTo, ASinkThatRefusesABlockEndsTheRestoration) {
  const std::string text = LibraryInputs()[0].bytes;
  for (const char* letters : {"S", "H", "A", "B"}) {
    SCOPED_TRACE(letters);
    const std::vector<uint8_t> archive = Archive(text, letters);
    RefusingSink sink;
    CoderEvents events;
    HeaderFields header;
    EXPECT_EQ(RestoreArchiveTo(archive.data(), archive.size(), events, header, sink),
              CoderResult::kSinkFailed);
    // As the refused block is counted, a size below the text's shows that the restoration stopped
    // before offering all of it.
    EXPECT_LT(sink.Size(), static_cast<int64_t>(text.size()));
  }
}

}  // namespace
}  // namespace kavsol::test
