// Test support: a small tmpfs of its own (root only), for full disks, source shortening and
// read-only mounts made for real.
//
// Usage:
//   kavsol::test::SmallTmpfs disk(1 << 20);
//   if (!disk.mounted()) GTEST_SKIP() << disk.reason();
//   ... files under disk.path() ...
#pragma once

#include <cstdint>
#include <string>

namespace kavsol::test {

class SmallTmpfs {
 public:
  // Mounts `bytes` (rounded up to pages by the kernel) on a fresh directory; read-only when
  // asked. Not mounted when the process may not mount: reason() says why.
  explicit SmallTmpfs(uint64_t bytes, bool readOnly = false);
  // Mounts `bytes` over the existing directory `over`, hiding what is there until the
  // mount goes; the directory itself stays.
  SmallTmpfs(uint64_t bytes, const std::string& over);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Bytes a new file could still take there.
  int64_t FreeBytes() const;
  // Remounts read-only (or writable again); true on success.
  bool Remount(bool readOnly);

 private:
  std::string path_;
  uint64_t bytes_ = 0;
  bool mounted_ = false;
  bool ownDirectory_ = true;
  std::string reason_;
};

// The DOS form the program shows of a host path: "C:" and the path upper-cased with '\'.
std::string DosName(const std::string& hostPath);

}  // namespace kavsol::test
