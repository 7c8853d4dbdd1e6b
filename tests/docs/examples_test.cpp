// Every example command of the manuals runs as written, in a directory of sample files, and
// ends with the exit code its remark names.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docs/doc_reading.h"
#include "docs/sample_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::docs {
namespace {

namespace fs = std::filesystem;

struct DocumentUnderTest {
  const char* file;   // below docs/
  DocKind kind;
  const char* lang;   // LANG for its examples: the language its samples were made in
};

constexpr DocumentUnderTest kDocuments[] = {
    {"kavsol.man", DocKind::kPlainText, nullptr},
    {"kavsol.ru.man", DocKind::kPlainText, "RUSSIAN"},
    {"kavsol.1", DocKind::kRoff, nullptr},
};

// The sessions of a document, in order: each a list of examples that run one after another
// in one fresh directory.
std::vector<std::vector<DocExample>> SessionsOf(const DocumentUnderTest& document) {
  const std::string text = ReadWholeFile(fs::path(KAVSOL_SOURCE_DIR) / "docs" / document.file);
  std::map<int, std::vector<DocExample>> bySession;
  for (const DocExample& example : ReadDocument(text, document.kind).examples) {
    bySession[example.session].push_back(example);
  }
  std::vector<std::vector<DocExample>> sessions;
  for (auto& [number, examples] : bySession) sessions.push_back(std::move(examples));
  return sessions;
}

void PrintTo(const DocumentUnderTest& document, std::ostream* out) { *out << document.file; }

std::string DocumentName(const testing::TestParamInfo<DocumentUnderTest>& info) {
  std::string name = info.param.file;
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

using test::TempDir;

// Runs one example line through /bin/sh in `dir`, with `binDir` (which holds `kavsol`)
// first in PATH, standard input /dev/null, and the language the document was written for.
test::RunResult RunExample(const std::string& command, const fs::path& dir,
                           const fs::path& binDir, const char* lang) {
  test::RunOptions options;
  options.cwd = dir.string();
  options.inputFromDevNull = true;
  const char* path = std::getenv("PATH");
  options.env.push_back("PATH=" + binDir.string() + ":" + (path ? path : "/usr/bin:/bin"));
  if (lang != nullptr) options.env.push_back(std::string("LANG=") + lang);
  return test::RunCommand({"/bin/sh", "-c", command}, options);
}

// One test per document, reading its examples when it runs: an edited document is tested
// as it stands, without a rebuild of the test list.
class DocumentExamples : public testing::TestWithParam<DocumentUnderTest> {};

TEST_P(DocumentExamples, RunAsWrittenWithTheirExitCodes) {
  const DocumentUnderTest& document = GetParam();
  const std::vector<std::vector<DocExample>> sessions = SessionsOf(document);
  ASSERT_FALSE(sessions.empty()) << document.file << " has no example: the reader is broken";
  for (const std::vector<DocExample>& session : sessions) {
    TempDir scratch;
    const fs::path binDir = fs::path(scratch.path()) / "bin";
    const fs::path work = fs::path(scratch.path()) / "demo";
    fs::create_directory(binDir);
    fs::create_directory(work);
    fs::create_symlink(fs::absolute(KAVSOL_BIN), binDir / "kavsol");
    WriteSampleFiles(work);
    for (const DocExample& example : session) {
      SCOPED_TRACE(std::string(document.file) + ":" + std::to_string(example.line) + ": " +
                   example.command);
      if (example.expectedExit < 0) {
        ADD_FAILURE() << "the example does not say its exit code (# $? = N)";
        continue;
      }
      const test::RunResult result = RunExample(example.command, work, binDir, document.lang);
      EXPECT_FALSE(result.timedOut);
      EXPECT_EQ(result.exitCode, example.expectedExit)
          << "output:\n" << result.out << "\nerrors:\n" << result.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Manuals, DocumentExamples, testing::ValuesIn(kDocuments), DocumentName);

// The sample files are what the manuals say they are.
TEST(SampleFiles, MatchTheirDescription) {
  TempDir scratch;
  const fs::path dir(scratch.path());
  WriteSampleFiles(dir);
  EXPECT_EQ(fs::file_size(dir / "tiny.txt"), 30u);
  EXPECT_GE(fs::file_size(dir / "notes.txt"), 100u);
  EXPECT_TRUE(fs::is_directory(dir / "out"));
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  const std::string picture = SamplePicture();
  EXPECT_EQ(picture.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<unsigned char>(picture[28]), 24u);  // bits per pixel
  EXPECT_EQ(SampleSound().substr(8, 4), "WAVE");
}

// The damaged archive has an intact header and exactly one wrong data byte, so the program
// must blame the data, not the header.
TEST(SampleFiles, DamagedArchiveKeepsAValidHeader) {
  TempDir scratch;
  const fs::path dir(scratch.path());
  WriteSampleFiles(dir);
  const std::string archive = ReadWholeFile(dir / "damaged.sol");
  const std::string notes = ReadWholeFile(dir / "notes.txt");
  ASSERT_EQ(archive.size(), notes.size() + 43);
  auto field = [&archive](size_t offset, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = (value << 8) | static_cast<unsigned char>(archive[offset + static_cast<size_t>(i)]);
    }
    return value;
  };
  EXPECT_EQ(archive.substr(0, 3), "KAV");
  EXPECT_EQ(field(3, 2), 10602u);
  EXPECT_EQ(field(14, 2), 1u);                  // stored
  EXPECT_EQ(field(18, 4), notes.size());        // packed size: the size relation holds
  EXPECT_EQ(field(6, 4), CrcRegister(notes));   // the checksums are the intact text's
  EXPECT_EQ(archive.substr(31, 12), "NOTES.TXT   ");
  uint32_t x = 0;
  for (size_t offset : {6u, 10u, 18u, 22u, 26u}) x ^= field(offset, 4);
  x ^= field(14, 2) ^ field(16, 2) ^ field(30, 1);
  for (size_t i = 31; i < 43; ++i) x ^= static_cast<unsigned char>(archive[i]);
  EXPECT_EQ(field(5, 1), (x ^ (x >> 8) ^ (x >> 16) ^ (x >> 24)) & 0xFFu);
  size_t differences = 0;
  for (size_t i = 43; i < archive.size(); ++i) differences += archive[i] != notes[i - 43];
  EXPECT_EQ(differences, 1u);
}

// The known values of the checksum the archives store.
TEST(SampleFiles, CrcRegisterOfKnownTexts) {
  EXPECT_EQ(CrcRegister(""), 0xFFFFFFFFu);
  EXPECT_EQ(CrcRegister("123456789"), ~0xCBF43926u);
}

}  // namespace
}  // namespace kavsol::docs
