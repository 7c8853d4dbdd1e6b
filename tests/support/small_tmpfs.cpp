// Test support: small tmpfs mounts of a test's own.
#include "small_tmpfs.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kavsol::test {

namespace {

// Mounts a tmpfs of limited size for the lifetime of an object, on a fresh directory or over an
// existing one. The constructors don't throw when a step fails: they leave mounted_ false and a
// text in reason_, so callers test mounted() before using the path. The destructor undoes only
// what was set up.
std::string Options(uint64_t bytes) { return "size=" + std::to_string(bytes) + ",mode=0777"; }

}  // namespace

SmallTmpfs::SmallTmpfs(uint64_t bytes, bool readOnly) : bytes_(bytes) {
  if (geteuid() != 0) {
    reason_ = "mounting a tmpfs needs root";
    return;
  }
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/kavsol-disk-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    reason_ = std::string("no directory to mount on: ") + std::strerror(errno);
    return;
  }
  // mkdtemp has replaced the X's in place. Until here path_ is empty, which tells the destructor
  // that there is no directory to remove.
  path_ = pattern;
  const unsigned long flags = readOnly ? MS_RDONLY : 0;
  if (mount("tmpfs", path_.c_str(), "tmpfs", flags, Options(bytes).c_str()) != 0) {
    reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    (void)rmdir(path_.c_str());
    return;
  }
  mounted_ = true;
}

SmallTmpfs::SmallTmpfs(uint64_t bytes, const std::string& over)
    : path_(over), bytes_(bytes), ownDirectory_(false) {
  if (geteuid() != 0) {
    reason_ = "mounting a tmpfs needs root";
    return;
  }
  if (mount("tmpfs", path_.c_str(), "tmpfs", 0, Options(bytes).c_str()) != 0) {
    reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallTmpfs::~SmallTmpfs() {
  // Unmounting comes first, since rmdir fails on a mount point. MNT_DETACH lets it succeed even
  // while files there are still open.
  if (mounted_) (void)umount2(path_.c_str(), MNT_DETACH);
  if (ownDirectory_ && !path_.empty()) (void)rmdir(path_.c_str());
}

int64_t SmallTmpfs::FreeBytes() const {
  struct statvfs info {};
  if (statvfs(path_.c_str(), &info) != 0) return -1;
  // f_bavail counts blocks of f_frsize bytes: 256 blocks of 4096 give 1048576.
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

bool SmallTmpfs::Remount(bool readOnly) {
  const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
  return mount("tmpfs", path_.c_str(), "tmpfs", flags, Options(bytes_).c_str()) == 0;
}

std::string DosName(const std::string& hostPath) {
  std::string name = "C:";
  for (char c : hostPath) {
    // The cast keeps bytes above 0x7F from reaching toupper as negative values. "/tmp/a.txt"
    // becomes "C:\TMP\A.TXT".
    name += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

}  // namespace kavsol::test
