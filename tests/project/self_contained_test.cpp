// The repository holds everything its tests, scripts and documents use: no file reaches
// for data beside the checkout, and the test data the build points at lies inside it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavsol::project {
namespace {

namespace fs = std::filesystem;

// Directories of the work tree that git does not hold (build trees, git's own) and the
// corpora, which are data, not text that could name a path.
bool Skipped(const fs::path& relative) {
  const std::string first = relative.begin()->string();
  return first == ".git" || first.rfind("build", 0) == 0 || relative == "tests/data";
}

// Every file of the source tree outside the skipped directories, relative to it.
std::vector<fs::path> ProjectFiles() {
  const fs::path root(KAVSOL_SOURCE_DIR);
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    if (Skipped(relative)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files.push_back(relative);
  }
  return files;
}

bool Inside(const fs::path& path, const fs::path& root) {
  const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::canonical(root));
  return !relative.empty() && *relative.begin() != "..";
}

TEST(SelfContained, NoFileNamesTheDirectoryBesideTheCheckout) {
  // Split, so that this file does not hold what it looks for.
  const std::string beside = std::string("../") + "shared";
  const std::vector<fs::path> files = ProjectFiles();
  ASSERT_GT(files.size(), 100u) << "the source tree was not found at " KAVSOL_SOURCE_DIR;
  for (const fs::path& relative : files) {
    std::ifstream in(fs::path(KAVSOL_SOURCE_DIR) / relative, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(beside), std::string::npos) << relative << " names " << beside;
  }
}

TEST(SelfContained, TheTestDataLiesInTheRepository) {
  EXPECT_TRUE(Inside(KAVSOL_CORPUS_DIR, KAVSOL_SOURCE_DIR)) << KAVSOL_CORPUS_DIR;
  EXPECT_TRUE(Inside(KAVSOL_GOLDEN_FILE, KAVSOL_SOURCE_DIR)) << KAVSOL_GOLDEN_FILE;
  for (const char* corpus : {"canterbury", "calgary"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(KAVSOL_CORPUS_DIR) / corpus / "SHA1SUM")) << corpus;
  }
  EXPECT_TRUE(fs::is_regular_file(fs::path(KAVSOL_CORPUS_DIR) / "README.md"));
  EXPECT_GT(fs::file_size(KAVSOL_GOLDEN_FILE), 0u);
}

}  // namespace
}  // namespace kavsol::project
