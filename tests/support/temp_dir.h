// Test support: a temporary directory removed with everything in it, and small file helpers.
#pragma once

#include <string>

namespace kavsol::test {

// Made under $TMPDIR (or /tmp) as kavsol-test-XXXXXX; removed, contents and all (read-only
// entries included), when it goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the directory ("sub/a.txt" too).
  std::string Path(const std::string& name) const;

 private:
  std::string path_;
};

// Whole-file helpers; they fail the current test (ADD_FAILURE) on an I/O error.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);  // lstat: a broken link exists too

// Removes a file tree (no failure when it is not there).
void RemoveTree(const std::string& path);

}  // namespace kavsol::test
