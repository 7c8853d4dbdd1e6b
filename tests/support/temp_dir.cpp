// Test support: temporary directories and whole-file helpers.
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kavsol::test {

// Gives a test its own directory, made by mkdtemp under TMPDIR or else /tmp, and removes the whole
// tree when the object goes. Failures to make the directory or to open or write a file go through
// ADD_FAILURE, which marks the test failed but lets it run on.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/kavsol-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory from " << pattern;
  }
  path_ = pattern;
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Path(const std::string& name) const { return path_ + "/" + name; }

void RemoveTree(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // symlink_status looks at the link itself, so a dangling link still gets removed and a link to a
  // directory is not walked.
  if (path.empty() || !fs::exists(fs::symlink_status(path, error))) return;
  // Directories made read-only by a test must become writable again to be emptied.
  if (fs::is_directory(fs::symlink_status(path, error))) {
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      // chmod follows links, so they are skipped: otherwise a target outside the tree would change
      // its mode. A directory gets its new mode before increment descends into it.
      if (it->is_directory(error) && !it->is_symlink(error)) {
        (void)chmod(it->path().c_str(), 0700);
      }
    }
    (void)chmod(path.c_str(), 0700);
  }
  fs::remove_all(path, error);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return std::string();
  }
  std::ostringstream bytes;
  // An empty file sets failbit on `bytes` here, but str() still returns an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool PathExists(const std::string& path) {
  struct stat info {};
  // lstat doesn't follow links, so a dangling link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace kavsol::test
