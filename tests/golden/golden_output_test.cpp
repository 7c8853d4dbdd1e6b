// Golden output: every input of a fixed set (the whole corpus and the generated files) with
// every method letter gives archive data of exactly the recorded size and CRC-32, and the
// archive restores the input byte for byte. A change to a coder that moves one bit fails
// here; so does a faster decoder that restores one byte differently.
//
// The recorded rows are tests/golden/expected.tsv (same columns as the corpus file of the
// independent implementation, which the corpus rows must match as well). After a deliberate
// change of the generated inputs, rewrite it with
//   KAVSOL_GOLDEN_REGENERATE=1 build/tests/kavsol_golden_tests
// which always runs the whole set and refuses to write rows that do not restore or that
// disagree with the corpus file.
//
// The real binary runs once per archive and once per restoration, several at a time. Under
// the sanitizers the corpus files above kSanitizedInputLimit bytes are left out, to keep the
// time of that build near the others'; the generated inputs always run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "golden_inputs.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define KAVSOL_GOLDEN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define KAVSOL_GOLDEN_SANITIZED 1
#endif
#endif
#ifndef KAVSOL_GOLDEN_SANITIZED
#define KAVSOL_GOLDEN_SANITIZED 0
#endif

namespace kavsol::golden {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSanitizedInputLimit = 160000;
constexpr const char* kMethods[] = {"s", "h", "a", "f", "n", "b", "m", "m1", "m2", "m3", "m4"};
constexpr const char* kCorpora[] = {"canterbury", "calgary"};
constexpr const char* kGenerated = "generated";
constexpr size_t kHeaderBytes = 43;

std::string ExpectedPath() { return std::string(KAVSOL_SOURCE_DIR) + "/tests/golden/expected.tsv"; }

bool Regenerating() {
  const char* value = std::getenv("KAVSOL_GOLDEN_REGENERATE");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// The standard CRC-32, written out here so that the check does not lean on the program's
// own (optimized) code.
uint32_t Crc32(const uint8_t* data, size_t length) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

struct Input {
  std::string corpus;
  std::string file;
  std::shared_ptr<const Bytes> bytes;
};

using RowKey = std::tuple<std::string, std::string, std::string>;  // corpus, file, method

struct Row {
  uint64_t dataBytes = 0;
  std::string dataCrc;  // eight upper-case hexadecimal digits
};

// Rows of a file in the corpus file's columns; a missing file gives no rows.
std::map<RowKey, Row> ReadRows(const std::string& path) {
  std::map<RowKey, Row> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string corpus, file, method, bytes, crc;
    if (!std::getline(fields, corpus, '\t') || !std::getline(fields, file, '\t') ||
        !std::getline(fields, method, '\t') || !std::getline(fields, bytes, '\t') ||
        !std::getline(fields, crc, '\t') || corpus == "corpus") {
      continue;
    }
    rows[{corpus, file, method}] = Row{std::stoull(bytes), crc};
  }
  return rows;
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The corpus files in name order, then the generated inputs in their own order.
std::vector<Input> AllInputs() {
  std::vector<Input> inputs;
  for (const char* corpus : kCorpora) {
    std::vector<std::string> names;
    const fs::path dir = fs::path(KAVSOL_CORPUS_DIR) / corpus;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name != "SHA1SUM" && name != "README.md") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      inputs.push_back({corpus, name, std::make_shared<const Bytes>(ReadAll((dir / name).string()))});
    }
  }
  for (GeneratedInput& generated : GeneratedInputs()) {
    inputs.push_back(
        {kGenerated, generated.name, std::make_shared<const Bytes>(std::move(generated.bytes))});
  }
  return inputs;
}

struct Job {
  const Input* input;
  std::string method;
};

struct Outcome {
  RowKey key;
  Row row;
  std::string problem;  // empty when the archive was made and restored the input
};

std::string Describe(const RowKey& key) {
  return std::get<0>(key) + "/" + std::get<1>(key) + " -m" + std::get<2>(key);
}

Outcome RunJob(const Job& job) {
  Outcome outcome;
  outcome.key = {job.input->corpus, job.input->file, job.method};
  test::TempDir dir;
  WriteAll(dir.Path("data.bin"), *job.input->bytes);
  test::RunOptions options;
  options.cwd = dir.path();
  options.inputFromDevNull = true;  // a question would mean a fault: it answers Quit
  options.timeoutMs = 600000;

  const test::RunResult packed = test::Run({"a", "-m" + job.method, "data.bin", "data.sol"}, options);
  const Bytes archive = ReadAll(dir.Path("data.sol"));
  if (packed.exitCode != 1 || archive.size() < kHeaderBytes) {
    outcome.problem = "compression ended with exit code " + std::to_string(packed.exitCode) +
                      " and left " + std::to_string(archive.size()) + " bytes:\n" + packed.out +
                      packed.err;
    return outcome;
  }
  outcome.row.dataBytes = archive.size() - kHeaderBytes;
  outcome.row.dataCrc = Hex(Crc32(archive.data() + kHeaderBytes, archive.size() - kHeaderBytes));

  fs::create_directory(dir.Path("out"));
  const test::RunResult restored = test::Run({"x", "data.sol", "out"}, options);
  const Bytes copy = ReadAll(dir.Path("out/data.bin"));
  if (restored.exitCode != 1 || restored.out.find(": Ok") == std::string::npos) {
    outcome.problem = "extraction ended with exit code " + std::to_string(restored.exitCode) +
                      ":\n" + restored.out + restored.err;
  } else if (copy != *job.input->bytes) {
    outcome.problem = "the restored file differs from the input (" + std::to_string(copy.size()) +
                      " bytes for " + std::to_string(job.input->bytes->size()) + ")";
  }
  return outcome;
}

std::vector<Outcome> RunAll(const std::vector<Job>& jobs) {
  std::vector<Outcome> outcomes(jobs.size());
  std::atomic<size_t> next{0};
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < jobs.size(); i = next++) outcomes[i] = RunJob(jobs[i]);
    });
  }
  for (std::thread& worker : workers) worker.join();
  return outcomes;
}

void WriteExpected(const std::vector<Outcome>& outcomes) {
  std::ofstream out(ExpectedPath(), std::ios::trunc);
  out << "corpus\tfile\tmethod\tdata_bytes\tdata_crc32\n";
  for (const Outcome& outcome : outcomes) {
    out << std::get<0>(outcome.key) << '\t' << std::get<1>(outcome.key) << '\t'
        << std::get<2>(outcome.key) << '\t' << outcome.row.dataBytes << '\t'
        << outcome.row.dataCrc << '\n';
  }
  ASSERT_TRUE(out.good()) << "cannot write " << ExpectedPath();
}

TEST(GoldenOutput, EveryInputAndMethodGivesTheRecordedArchiveAndRestores) {
  const bool regenerate = Regenerating();
  const bool subset = KAVSOL_GOLDEN_SANITIZED && !regenerate;
  const std::vector<Input> inputs = AllInputs();
  size_t corpusFiles = 0;
  for (const Input& input : inputs) corpusFiles += input.corpus != kGenerated ? 1 : 0;
  ASSERT_GE(corpusFiles, 29u) << "the corpus is incomplete at " << KAVSOL_CORPUS_DIR;

  std::vector<Job> jobs;
  for (const Input& input : inputs) {
    if (subset && input.corpus != kGenerated && input.bytes->size() > kSanitizedInputLimit) {
      continue;
    }
    for (const char* method : kMethods) jobs.push_back({&input, method});
  }
  const std::vector<Outcome> outcomes = RunAll(jobs);

  const std::map<RowKey, Row> corpusRows = ReadRows(KAVSOL_GOLDEN_FILE);
  const std::map<RowKey, Row> expected = ReadRows(ExpectedPath());
  if (!regenerate) {
    ASSERT_FALSE(expected.empty()) << "no rows in " << ExpectedPath()
                                   << "; make them with KAVSOL_GOLDEN_REGENERATE=1";
  }
  int failures = 0;
  const auto fail = [&failures](const std::string& text) {
    if (++failures <= 25) ADD_FAILURE() << text;
  };
  for (const Outcome& outcome : outcomes) {
    const std::string name = Describe(outcome.key);
    if (!outcome.problem.empty()) {
      fail(name + ": " + outcome.problem);
      continue;
    }
    const std::string got =
        std::to_string(outcome.row.dataBytes) + " bytes, CRC-32 " + outcome.row.dataCrc;
    if (std::get<0>(outcome.key) != kGenerated) {
      const auto it = corpusRows.find(outcome.key);
      if (it == corpusRows.end()) {
        fail(name + ": no row in " KAVSOL_GOLDEN_FILE);
      } else if (it->second.dataBytes != outcome.row.dataBytes ||
                 it->second.dataCrc != outcome.row.dataCrc) {
        fail(name + ": data " + got + "; the independent implementation has " +
             std::to_string(it->second.dataBytes) + " bytes, CRC-32 " + it->second.dataCrc);
      }
    }
    if (regenerate) continue;
    const auto it = expected.find(outcome.key);
    if (it == expected.end()) {
      fail(name + ": no row in " + ExpectedPath() + "; regenerate it");
    } else if (it->second.dataBytes != outcome.row.dataBytes ||
               it->second.dataCrc != outcome.row.dataCrc) {
      fail(name + ": data " + got + "; expected " + std::to_string(it->second.dataBytes) +
           " bytes, CRC-32 " + it->second.dataCrc);
    }
  }
  if (!subset && !regenerate) {
    // Rows of inputs or methods that are no longer made are stale.
    std::map<RowKey, bool> made;
    for (const Outcome& outcome : outcomes) made[outcome.key] = true;
    for (const auto& [key, row] : expected) {
      if (made.count(key) == 0) fail(Describe(key) + ": recorded, but no such input or method");
    }
  }
  if (failures > 25) ADD_FAILURE() << failures - 25 << " more differences not shown";

  if (regenerate) {
    if (failures != 0) {
      ADD_FAILURE() << ExpectedPath() << " left as it was: the output above is not sound";
      return;
    }
    WriteExpected(outcomes);
    std::printf("wrote %zu rows to %s\n", outcomes.size(), ExpectedPath().c_str());
  } else if (subset) {
    std::printf("sanitizer build: %zu of the rows checked (corpus files up to %zu bytes)\n",
                outcomes.size(), kSanitizedInputLimit);
  }
}

}  // namespace
}  // namespace kavsol::golden
