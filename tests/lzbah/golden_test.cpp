// Every corpus file with every LZBAH method letter gives exactly the recorded archive data,
// and restores byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lzbah_runs.h"

namespace kavsol {
namespace {

using namespace test;

// Each test takes one method letter, reads that letter's rows from a tab-separated table and works
// through them in turn. For each row it compresses the named corpus file, compares the size and
// CRC of the archive data with the recorded ones, then extracts the archive and compares the
// result with the source. The two checks are independent, so data that restores correctly still
// fails if it differs from the record.
struct GoldenRow {
  std::string corpus, file, method;
  size_t dataBytes;
  uint32_t dataCrc;
};

std::vector<GoldenRow> GoldenRows(const std::string& method) {
  std::vector<GoldenRow> rows;
  std::ifstream in(KAVSOL_GOLDEN_FILE);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    GoldenRow row;
    std::string bytes, crc;
    // The order matters: short lines and the heading row drop out here, before std::stoul, which
    // throws on text that doesn't start with a number.
    if (!std::getline(fields, row.corpus, '\t') || !std::getline(fields, row.file, '\t') ||
        !std::getline(fields, row.method, '\t') || !std::getline(fields, bytes, '\t') ||
        !std::getline(fields, crc, '\t') || row.corpus == "corpus" || row.method != method) {
      continue;
    }
    row.dataBytes = std::stoul(bytes);
    row.dataCrc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
    rows.push_back(row);
  }
  return rows;
}

class GoldenArchives : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenArchives, MatchTheRecordedDataAndRestore) {
  KAVSOL_REQUIRE_PROGRAM();
  const std::vector<GoldenRow> rows = GoldenRows(GetParam());
  // A table that can't be opened also yields no rows, so without this the loop would pass having
  // checked nothing.
  ASSERT_FALSE(rows.empty()) << "no rows for " << GetParam() << " in " << KAVSOL_GOLDEN_FILE;
  for (const GoldenRow& row : rows) {
    SCOPED_TRACE(row.file + " -m" + row.method);
    TempDir dir;
    const std::string source = std::string(KAVSOL_CORPUS_DIR) + "/" + row.corpus + "/" + row.file;
    const Bytes original = ReadBytes(source);
    WriteBytes(dir.Path("data.bin"), original);
    const Bytes data = DataOf(Compress(dir, "data.bin", row.method));
    EXPECT_EQ(data.size(), row.dataBytes);
    char got[16], want[16];
    // Both sums become eight hex digits, so a failure shows them in the table's base: 255 prints
    // as 000000FF.
    std::snprintf(got, sizeof got, "%08X", Crc32(data));
    std::snprintf(want, sizeof want, "%08X", row.dataCrc);
    EXPECT_STREQ(got, want);

    const RunResult run = Extract(dir, "data.bin.sol");
    EXPECT_TRUE(ShowsResult(run, "Ok")) << run.out;
    EXPECT_TRUE(ReadBytes(dir.Path("out/data.bin")) == original);
  }
}

INSTANTIATE_TEST_SUITE_P(Letters, GoldenArchives, ::testing::ValuesIn(LzbahLetters()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace kavsol
