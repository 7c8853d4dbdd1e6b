// The host platform on POSIX systems: files, terminal or transcript console, keys, clock.
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cp866.h"
#include "platform/fat_time.h"
#include "platform/host_attributes.h"
#include "platform/host_paths.h"
#include "platform/interrupts.h"
#include "platform/recent_lookups.h"

namespace kavsol {

namespace {

constexpr int64_t kFreeSpaceLimit = 2147483647;  // the most a 32-bit signed count holds
constexpr int kDriveC = 3;
constexpr size_t kLongestHostPath = 4096;  // PATH_MAX on Linux, its terminating NUL included
constexpr int kDriveFailure = 0x100;  // no row of its own: "Failed while reading disk"

// The keyboard's modes when the run started, given back after every key wait.
struct termios g_savedTerminal;
bool g_terminalSaved = false;

void RestoreKeyboard() {
  if (g_terminalSaved) (void)tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
}

constexpr int kNoByte = -2;  // ReadKeyByte: nothing came in the time given
// How long the bytes of one escape sequence may lie apart: a terminal sends them at once.
constexpr int kSequenceGapMs = 60;

// The terminal's width in columns; 0 when it cannot be told.
int TerminalColumns() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool EnvironmentIs(const char* name, const char* value) {
  const char* found = std::getenv(name);
  return found != nullptr && std::strcmp(found, value) == 0;
}

// A run started with a standard descriptor closed must not have its files opened there:
// console output would land in an archive. Such a descriptor is pointed at /dev/null
// (a closed input then reads as the end of input).
void OpenStandardDescriptors() {
  // One question for the three: poll marks a descriptor that is not open POLLNVAL.
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const auto closed = [](const pollfd& p) { return (p.revents & POLLNVAL) != 0; };
  if (poll(standard, 3, 0) >= 0 && std::none_of(standard, standard + 3, closed)) return;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      (void)dup2(opened, fd);
      (void)close(opened);
    }
  }
}

// Takes the advisory write lock that bars other runs from writing. Hosts whose file system
// keeps no locks give no protection, but no failure either.
int TakeWriteLock(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return EAGAIN;
  if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return 0;
  return errno;
}

// Of the flags F_SETFL can change, the program's files are opened with O_NONBLOCK alone.
void ClearNonBlocking(int fd) { (void)fcntl(fd, F_SETFL, 0); }

// The host's available memory. Every use of the figure is capped far below kPlenty (the
// largest asks for a few hundred kilobytes), so above it the kernel's free memory, one
// call, does as well as the "MemAvailable:" line of /proc/meminfo, a page of text made and
// parsed. That line is read, without the stream library, only when memory is short.
constexpr int64_t kPlenty = int64_t{64} << 20;

int64_t ReadMemAvailable() {
  struct sysinfo figures {};
  if (sysinfo(&figures) == 0) {
    const auto free = static_cast<int64_t>((static_cast<uint64_t>(figures.freeram) +
                                            figures.bufferram) * figures.mem_unit);
    if (free >= kPlenty) return free;
  }
  char text[8192];
  size_t length = 0;
  const int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    for (;;) {
      const ssize_t got = read(fd, text + length, sizeof text - 1 - length);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length += static_cast<size_t>(got);
      if (length == sizeof text - 1) break;
    }
    (void)close(fd);
  }
  text[length] = '\0';
  static constexpr char kKey[] = "MemAvailable:";
  for (const char* line = text; line != nullptr && *line != '\0';) {
    if (std::strncmp(line, kKey, sizeof kKey - 1) == 0) {
      char* end = nullptr;
      const long long kilobytes = std::strtoll(line + sizeof kKey - 1, &end, 10);
      if (end != line + sizeof kKey - 1 && kilobytes >= 0) return kilobytes * 1024;
      break;
    }
    line = std::strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return static_cast<int64_t>(pages) * pageSize;
  return int64_t{1} << 30;
}

// The directory holding a host path, and the path's last name.
std::string HostParent(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string HostLeaf(const std::string& hostPath) {
  return hostPath.substr(hostPath.rfind('/') + 1);
}

long long MonotonicNs() {
  struct timespec now {};
  (void)clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Read once per run: the figure only sizes the stream buffers and passes the memory checks,
// which it does by far on any real machine, and a run asks for it at every open.
int64_t MemAvailable() {
  static const int64_t available = ReadMemAvailable();
  return available;
}

}  // namespace

PosixPlatform::PosixPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    arguments_.push_back(DosArgument(argv[i]));
    RememberTypedNames(argv[i]);
  }
  std::string directory(4096, '\0');
  while (getcwd(directory.data(), directory.size()) == nullptr && errno == ERANGE) {
    directory.resize(directory.size() * 2);
  }
  directory.resize(std::strlen(directory.c_str()));
  currentDirectory_ = directory.empty() || directory[0] != '/' ? "/" : directory;
  RememberStartDirectory(currentDirectory_);
  outputTerminal_ = isatty(STDOUT_FILENO) == 1;
  inputTerminal_ = isatty(STDIN_FILENO) == 1;
  if (inputTerminal_ && tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) g_terminalSaved = true;
  // The screen is mirrored only where it fits and the terminal can move its cursor; other
  // terminals get the transcript, as a pipe does, with the open line shown.
  if (outputTerminal_) {
    const int columns = TerminalColumns();
    mirrored_ = !EnvironmentIs("TERM", "dumb") && (columns == 0 || columns >= kScreenColumns);
    if (!mirrored_) transcript_ = TranscriptWriter(columns > 0 ? columns : kScreenColumns);
  }
  const char* noColor = std::getenv("NO_COLOR");
  colours_ = noColor == nullptr || *noColor == '\0';
  if (mirrored_) mirror_.emplace(colours_);
}

PosixPlatform::~PosixPlatform() {
  for (int fd : descriptors_) {
    if (fd >= 0) (void)close(fd);
  }
}

std::string PosixPlatform::HostPath(const Text& path) const {
  std::string host;
  if (HostPathOf(path, currentDirectory_, host) != 0) return std::string();
  return host;
}

int PosixPlatform::Descriptor(int handle) const {
  if (handle < 0 || static_cast<size_t>(handle) >= descriptors_.size()) return -1;
  return descriptors_[handle];
}

int PosixPlatform::NewHandle(int fd, const std::string& hostPath) {
  for (size_t i = 0; i < descriptors_.size(); ++i) {
    if (descriptors_[i] < 0) {
      descriptors_[i] = fd;
      handlePaths_[i] = hostPath;
      return static_cast<int>(i);
    }
  }
  descriptors_.push_back(fd);
  handlePaths_.push_back(hostPath);
  return static_cast<int>(descriptors_.size() - 1);
}

void PosixPlatform::ForgetHandleState(int handle) { ForgetFileState(handlePaths_[handle]); }

// ---- Files -----------------------------------------------------------------------------

namespace {

void IdentityFromStat(const struct stat& info, FileIdentity& identity) {
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  identity.size = static_cast<int64_t>(info.st_size);
  identity.modifiedNs =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  identity.changedNs =
      static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  identity.links = static_cast<uint64_t>(info.st_nlink);
}

}  // namespace

int PosixPlatform::OpenFile(const Text& path, OpenMode mode, int& handle) {
  ++fileChanges_;
  handle = kNoHandle;
  const std::string host = HostPath(path);
  if (host.empty()) return ENOENT;
  // Not blocking: a FIFO in the file's place must not hang the run; it is refused below.
  const int access = mode == OpenMode::kReadShared ? O_RDONLY : O_RDWR;
  const int fd = open(host.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  int error = fstat(fd, &info) == 0 ? 0 : errno;
  if (error == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
  if (error == 0 && !S_ISREG(info.st_mode)) error = EINVAL;
  if (error == 0 && mode == OpenMode::kReadWriteDenyWrite) error = TakeWriteLock(fd);
  if (error != 0) {
    (void)close(fd);
    return error;
  }
  ClearNonBlocking(fd);
  handle = NewHandle(fd, host);
  openedHandle_ = handle;
  openedChanges_ = fileChanges_;
  IdentityFromStat(info, openedIdentity_);
  openedMode_ = static_cast<uint32_t>(info.st_mode);
  return 0;
}

// Whether what fstat said at the open of `handle` still answers (see openedHandle_).
bool PosixPlatform::OpenedStateKept(int handle) const {
  return handle == openedHandle_ && openedChanges_ == fileChanges_ && Descriptor(handle) >= 0;
}

int PosixPlatform::CreateFile(const Text& path, int& handle) {
  ++fileChanges_;
  handle = kNoHandle;
  const std::string host = HostPath(path);
  if (host.empty()) return ENOENT;
  // Incomplete until it is renamed into place or deleted: an interrupt deletes it, also one
  // that comes while it is being made.
  SignalsBlocked blocked;
  const int error = CreateHostFile(host, handle);
  if (error == 0) {
    NotePartialFile(host);
    NoteEntryChange(HostParent(host), HostLeaf(host), EntryChange::kFileMade);
  } else {
    ForgetLookupsIn(HostParent(host));  // a link in the place may be gone
  }
  return error;
}

int PosixPlatform::CreateHostFile(const std::string& host, int& handle) {
  // A few rounds, in case another process keeps putting links in the place.
  for (int attempt = 0; attempt < 4; ++attempt) {
    struct stat info {};
    if (lstat(host.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) return EISDIR;
      // A link is removed, never written through. A file that has another name as well is
      // left to that name: emptying it would change the other file.
      if (S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink > 1)) {
        if (unlink(host.c_str()) != 0) return errno;
        continue;
      }
      if (!S_ISREG(info.st_mode)) return EACCES;
    } else if (errno != ENOENT) {
      return errno;
    }
    const int fd = open(host.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                        0600);
    if (fd < 0) {
      if (errno == ELOOP) continue;  // a link came in between
      return errno;
    }
    int error = fstat(fd, &info) == 0 ? 0 : errno;
    if (error == 0 && (!S_ISREG(info.st_mode) || info.st_nlink > 1)) {
      (void)close(fd);
      continue;
    }
    // The lock comes before the file is emptied: a file another run is writing stays whole.
    if (error == 0) error = TakeWriteLock(fd);
    if (error == 0 && ftruncate(fd, 0) != 0) error = errno;
    if (error != 0) {
      (void)close(fd);
      return error;
    }
    ClearNonBlocking(fd);
    handle = NewHandle(fd, host);
    return 0;
  }
  return EEXIST;
}

int PosixPlatform::CreateTemporaryFile(const Text& path, int& handle) {
  ++fileChanges_;
  handle = kNoHandle;
  const std::string host = HostPath(path);
  if (host.empty()) return ENOENT;
  // Incomplete until it is renamed into place or deleted: an interrupt deletes it, also one
  // that comes while it is being made.
  SignalsBlocked blocked;
  const int error = CreateExclusiveHostFile(host, handle);
  if (error == 0) {
    NotePartialFile(host);
    NoteEntryChange(HostParent(host), HostLeaf(host), EntryChange::kFileMade);
  } else {
    ForgetLookupsIn(HostParent(host));
  }
  return error;
}

// Runs sharing a directory agree through the write lock: a run holds its temporary file's
// lock from the moment it creates it until the file has its final name. A run that finds
// the name taken clears it away only while holding that lock itself, and only when the name
// still leads to the file it locked; a run that has just created its file and cannot take
// its lock has met such a clearing, and leaves the name to it.
int PosixPlatform::CreateExclusiveHostFile(const std::string& host, int& handle) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int fd =
        open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      struct stat mine {};
      struct stat there {};
      if (TakeWriteLock(fd) != 0 || fstat(fd, &mine) != 0 || lstat(host.c_str(), &there) != 0 ||
          mine.st_dev != there.st_dev || mine.st_ino != there.st_ino) {
        (void)close(fd);
        return kNameHeld;
      }
      handle = NewHandle(fd, host);
      return 0;
    }
    if (errno != EEXIST) return errno;
    struct stat info {};
    if (lstat(host.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      return errno;
    }
    if (S_ISDIR(info.st_mode)) return kNameHeld;
    if (!S_ISREG(info.st_mode)) {
      // A link, a FIFO or a device is never a run's temporary file: it is removed (the
      // entry itself, never what it leads to).
      if (unlink(host.c_str()) != 0 && errno != ENOENT) return kNameHeld;
      continue;
    }
    // A file left behind, or one a live run is writing: only its lock tells them apart. A
    // file this run may not open for writing may be such a run's, and is left alone.
    const int old = open(host.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (old < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;
      return kNameHeld;
    }
    struct stat locked {};
    if (TakeWriteLock(old) != 0 || fstat(old, &locked) != 0) {
      (void)close(old);
      return kNameHeld;
    }
    const bool same = lstat(host.c_str(), &info) == 0 && info.st_dev == locked.st_dev &&
                      info.st_ino == locked.st_ino;
    const bool cleared = same && unlink(host.c_str()) == 0;
    (void)close(old);
    if (same && !cleared) return kNameHeld;  // another user's file in a sticky directory
  }
  return kNameHeld;
}

int PosixPlatform::CloseFile(int handle) {
  ++fileChanges_;
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  descriptors_[handle] = -1;
  return close(fd) == 0 ? 0 : errno;
}

int PosixPlatform::ReadFile(int handle, uint8_t* buffer, uint32_t bytes, uint32_t& done) {
  openedHandle_ = -1;
  done = 0;
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  while (done < bytes) {
    const ssize_t got = read(fd, buffer + done, bytes - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return 0;
}

int PosixPlatform::WriteFile(int handle, const uint8_t* buffer, uint32_t bytes, uint32_t& done) {
  ++fileChanges_;
  done = 0;
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  ForgetHandleState(handle);
  while (done < bytes) {
    const ssize_t put = write(fd, buffer + done, bytes - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      // A full disk (or a size limit) shortens the write, as it does on DOS.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return 0;
      return errno;
    }
    if (put == 0) break;
    done += static_cast<uint32_t>(put);
  }
  return 0;
}

int PosixPlatform::SeekFile(int handle, int64_t offset) {
  openedHandle_ = -1;
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  if (offset < 0) return EINVAL;
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int PosixPlatform::FileSize(int handle, int64_t& size) {
  size = 0;
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  if (OpenedStateKept(handle)) {
    size = openedIdentity_.size;
    return 0;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) return errno;
  size = info.st_size;
  return 0;
}

int PosixPlatform::TruncateFile(int handle) {
  ++fileChanges_;
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  ForgetHandleState(handle);
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) return errno;
  return ftruncate(fd, position) == 0 ? 0 : errno;
}

int PosixPlatform::SetFileTime(int handle, uint32_t packedTime) {
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  ForgetHandleState(handle);
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(UnpackFatTime(packedTime));
  return futimens(fd, times) == 0 ? 0 : errno;
}

int PosixPlatform::SetHandleAttributes(int handle, uint8_t attr) {
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  ForgetHandleState(handle);
  struct stat info {};
  if (fstat(fd, &info) != 0) return errno;
  const mode_t mode = ModeForAttributes(info.st_mode, attr);
  if (mode == (info.st_mode & 07777)) return 0;
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

uint32_t PosixPlatform::HandlePermissions(int handle) {
  const int fd = Descriptor(handle);
  if (fd >= 0 && OpenedStateKept(handle)) return openedMode_ & 0777;
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return kNoPermissions;
  return static_cast<uint32_t>(info.st_mode & 0777);
}

int PosixPlatform::SetHandlePermissions(int handle, uint32_t permissions) {
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  if (permissions == kNoPermissions) return 0;
  ForgetHandleState(handle);
  // Only the 0777 part: a set-user-ID or set-group-ID bit is never passed on.
  return fchmod(fd, static_cast<mode_t>(permissions & 0777)) == 0 ? 0 : errno;
}

int PosixPlatform::SetFileAttributes(const Text& path, uint8_t attr) {
  const std::string host = HostPath(path);
  if (host.empty()) return ENOENT;
  ForgetFileState(host);
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0) return errno;
  // A link has no permissions of its own, and its target is not the program's to change.
  if (S_ISLNK(info.st_mode)) return 0;
  const mode_t mode = ModeForAttributes(info.st_mode, attr);
  if (mode == (info.st_mode & 07777)) return 0;
  return chmod(host.c_str(), mode) == 0 ? 0 : errno;
}

int PosixPlatform::SyncFile(int handle) {
  ++fileChanges_;
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  return fsync(fd) == 0 ? 0 : errno;
}

int PosixPlatform::SyncDirectory(const Text& path) {
  ++fileChanges_;
  const std::string host = HostPath(path);
  if (host.empty()) return ENOENT;
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = fsync(fd) == 0 ? 0 : errno;
  (void)close(fd);
  return error;
}

int PosixPlatform::HandleIdentity(int handle, FileIdentity& identity) {
  identity = FileIdentity{};
  const int fd = Descriptor(handle);
  if (fd < 0) return EBADF;
  if (OpenedStateKept(handle)) {
    identity = openedIdentity_;
    return 0;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) return errno;
  IdentityFromStat(info, identity);
  return 0;
}

int PosixPlatform::NameIdentity(const Text& path, FileIdentity& identity) {
  identity = FileIdentity{};
  const std::string host = HostPath(path);
  if (host.empty()) return ENOENT;
  // Asked of the disk itself, never of the answers kept for a walk: the point is to see
  // what another process did a moment ago.
  struct stat own {};
  if (lstat(host.c_str(), &own) != 0) return errno;
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) return errno;
  IdentityFromStat(info, identity);
  identity.symbolicLink = S_ISLNK(own.st_mode);
  return 0;
}

int PosixPlatform::DeleteFile(const Text& path) {
  ++fileChanges_;
  const std::string host = HostPath(path);
  if (host.empty()) return ENOENT;
  SignalsBlocked blocked;  // the name and what is noted of it change together
  const int error = unlink(host.c_str()) == 0 ? 0 : errno;
  if (error == 0) {
    if (host == PartialFile()) NotePartialFile(std::string());
    NoteEntryChange(HostParent(host), HostLeaf(host), EntryChange::kGone);
  } else {
    ForgetLookupsIn(HostParent(host));
  }
  return error;
}

int PosixPlatform::RenameFile(const Text& from, const Text& to) {
  ++fileChanges_;
  const std::string hostFrom = HostPath(from);
  const std::string hostTo = HostPath(to);
  if (hostFrom.empty() || hostTo.empty()) return ENOENT;
  SignalsBlocked blocked;  // once renamed, the name may soon be another run's file
  const int error = rename(hostFrom.c_str(), hostTo.c_str()) == 0 ? 0 : errno;
  if (error == 0) {
    if (hostFrom == PartialFile()) NotePartialFile(std::string());
    // The program renames files only.
    NoteEntryChange(HostParent(hostFrom), HostLeaf(hostFrom), EntryChange::kGone);
    NoteEntryChange(HostParent(hostTo), HostLeaf(hostTo), EntryChange::kFileMade);
  } else {
    ForgetLookupsIn(HostParent(hostFrom));
    ForgetLookupsIn(HostParent(hostTo));
  }
  return error;
}

bool PosixPlatform::FindEntry(const Text& name, uint8_t attrMask, DirEntry& entry) {
  std::string& host = entryPath_;
  std::string hostName;
  if (name == "." || name == "..") {
    // The root has no such entries, as on DOS.
    if (currentDirectory_ == "/") return false;
    host.assign(currentDirectory_);
    AppendHostName(host, name);
    hostName = name;
  } else if (name.find('\\') != Text::npos || name.find(':') != Text::npos) {
    host = HostPath(name);
    if (host.empty() || host == "/") return false;
    hostName = host.substr(host.rfind('/') + 1);
  } else {
    if (name.empty() || !FindHostName(currentDirectory_, name, hostName)) return false;
    host.assign(currentDirectory_);
    AppendHostName(host, hostName);
  }
  struct stat info {};
  // A link shows what it leads to; a broken one shows itself.
  if (RecentStat(host, true, info) != 0 && RecentStat(host, false, info) != 0) return false;
  const uint8_t attr = HostAttributes(info.st_mode, hostName);
  if (!AttributesMatch(attr, attrMask)) return false;
  entry.name = Utf8ToCp866(hostName);
  entry.attr = attr;
  entry.time = PackFatTime(static_cast<int64_t>(info.st_mtime));
  entry.size = S_ISDIR(info.st_mode) ? 0 : static_cast<int64_t>(info.st_size);
  return true;
}

bool PosixPlatform::SameFile(const Text& a, const Text& b) {
  const std::string hostA = HostPath(a);
  const std::string hostB = HostPath(b);
  if (hostA.empty() || hostB.empty()) return false;
  // As fresh as the walks that found the two names.
  struct stat infoA {};
  struct stat infoB {};
  if (RecentStat(hostA, true, infoA) != 0 || RecentStat(hostB, true, infoB) != 0) return false;
  return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

// ---- Directories and drives --------------------------------------------------------------

Text PosixPlatform::CurrentDirectory(int drive) {
  if (drive != 0 && drive != kDriveC) return Text();
  return DosPathOfHost(currentDirectory_);
}

int PosixPlatform::ChangeDirectory(const Text& path) {
  std::string host;
  const int error = HostPathOf(path, currentDirectory_, host);
  if (error != 0) return error;
  // What stat said a moment ago tells a file from a directory; without it, the one question
  // whether the directory may be entered tells that as well (see RecentAccess). A path too
  // long to take "/." is asked both ways.
  struct stat info {};
  int known = FreshStat(host, info);
  if (known < 0 && host.size() + 2 >= kLongestHostPath) known = RecentStat(host, true, info);
  if (known > 0) return known;
  if (known == 0 && !S_ISDIR(info.st_mode)) return ENOTDIR;
  if (const int accessError = RecentAccess(host)) return accessError;
  currentDirectory_ = std::move(host);
  return 0;
}

int PosixPlatform::MakeDirectory(const Text& path) {
  ++fileChanges_;
  const std::string host = HostPath(path);
  if (host.empty()) return ENOENT;
  const int error = mkdir(host.c_str(), 0777) == 0 ? 0 : errno;
  if (error == 0) {
    NoteEntryChange(HostParent(host), HostLeaf(host), EntryChange::kDirectoryMade);
  } else {
    ForgetLookupsIn(HostParent(host));
  }
  return error;
}

namespace {

// statvfs of the current directory (descriptor -1) or fstatvfs of an open file; true when
// answered.
bool AskFileSystem(const std::string& directory, int descriptor, struct statvfs& info) {
  return (descriptor < 0 ? statvfs(directory.c_str(), &info) : fstatvfs(descriptor, &info)) == 0;
}

}  // namespace

int64_t PosixPlatform::FreeSpace(int drive) {
  lastQueryPending_ = false;
  if (drive != 0 && drive != kDriveC) return -1;
  return SpaceQuery(kNoHandle);
}

int64_t PosixPlatform::FileFreeSpace(int drive, int handle) {
  lastQueryPending_ = false;
  if (drive != 0 && drive != kDriveC) return -1;
  return SpaceQuery(Descriptor(handle) >= 0 ? handle : kNoHandle);
}

int64_t PosixPlatform::SpaceQuery(int handle) {
  // A flush checks the drive (a free-space query and the status) and then asks for the free
  // space: with nothing done to any file in between, and within a moment, the answer of the
  // drive check is the answer. It serves once, and a status asked after it is asked of the
  // file system again.
  if (lastSpaceKept_ && lastSpaceChanges_ == fileChanges_ && lastQueryHandle_ == handle &&
      lastQueryDirectory_ == currentDirectory_ && MonotonicNs() - lastSpaceAt_ < kLookupFreshness) {
    lastSpaceKept_ = false;
    return lastSpace_;
  }
  struct statvfs info {};
  const bool answered = AskFileSystem(currentDirectory_, Descriptor(handle), info);
  lastQueryStatus_ = !answered ? kDriveFailure : (info.f_flag & ST_RDONLY) != 0 ? 3 : 0;
  lastQueryDirectory_ = currentDirectory_;
  lastQueryHandle_ = handle;
  lastQueryPending_ = true;
  int64_t space = -1;
  if (answered) {
    const auto bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    space = bytes > static_cast<unsigned long long>(kFreeSpaceLimit) ? kFreeSpaceLimit
                                                                     : static_cast<int64_t>(bytes);
  }
  lastSpace_ = space;
  lastSpaceAt_ = MonotonicNs();
  lastSpaceChanges_ = fileChanges_;
  lastSpaceKept_ = true;
  return space;
}

int PosixPlatform::DriveStatus(int drive) {
  if (drive != 0 && drive != kDriveC) return kDriveFailure;
  return StatusQuery(kNoHandle);
}

int PosixPlatform::FileDriveStatus(int drive, int handle) {
  if (drive != 0 && drive != kDriveC) return kDriveFailure;
  return StatusQuery(Descriptor(handle) >= 0 ? handle : kNoHandle);
}

int PosixPlatform::StatusQuery(int handle) {
  // The status of the drive's last operation: a free-space query just made in the same
  // place has asked the file system already (the drive check makes one before it asks for
  // the status), and one answer serves both.
  if (lastQueryPending_ && lastQueryHandle_ == handle && lastQueryDirectory_ == currentDirectory_) {
    lastQueryPending_ = false;
    return lastQueryStatus_;
  }
  struct statvfs info {};
  if (!AskFileSystem(currentDirectory_, Descriptor(handle), info)) return kDriveFailure;
  if ((info.f_flag & ST_RDONLY) != 0) return 3;  // write protected
  return 0;
}

// ---- Memory ------------------------------------------------------------------------------

int64_t PosixPlatform::FreeMemory() { return MemAvailable(); }

int64_t PosixPlatform::LargestFreeBlock() { return MemAvailable(); }

// ---- Console -----------------------------------------------------------------------------

void PosixPlatform::ConsoleWrite(const Text& text) { screen_.Write(text); }

void PosixPlatform::SetTextColor(uint8_t foreground, uint8_t background) {
  screen_.SetColor(foreground, background);
}

void PosixPlatform::GetCursor(int& column, int& row) { screen_.GetCursor(column, row); }

void PosixPlatform::SetCursor(int column, int row) { screen_.SetCursor(column, row); }

void PosixPlatform::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  NoteCursorHidden(!visible);
}

void PosixPlatform::ClearScreen() {
  answerShowing_ = false;
  screen_.Clear();
}

ScreenCopy PosixPlatform::SaveScreen() { return screen_.Save(); }

void PosixPlatform::RestoreScreen(const ScreenCopy& copy) {
  answerShowing_ = false;
  screen_.Restore(copy);
}

void PosixPlatform::WriteOut(const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // nobody reads any more: the run goes on without its screen
    written += static_cast<size_t>(put);
  }
}

void PosixPlatform::Show(bool keyWait) {
  std::string out;
  if (TakeResumed()) {
    // Continued after a stop: the shell wrote its lines meanwhile.
    if (mirrored_) {
      mirror_->Restart();
    } else if (outputTerminal_) {
      out = transcript_.Resume();
    }
  }
  // Not while a question is on the screen: the copy it puts back would take the line away.
  if (!keyWait && !answerShowing_ && TakeHeldNotice()) screen_.InsertLineAbove(heldNotice_);
  if (mirrored_) {
    (void)screen_.TakeTranscript();  // the mirror shows the screen itself
    out += mirror_->Sync(screen_, cursorVisible_);
    WriteOut(out);
    NoteLineOpen(!mirror_->AtLineStart());
    return;
  }
  // A pipe sees the open line only when somebody must answer it; a terminal always.
  const Text open = keyWait || outputTerminal_ ? screen_.OpenLine() : Text();
  out += transcript_.Write(screen_.TakeTranscript(), open, keyWait);
  WriteOut(Cp866ToUtf8(out));
  NoteLineOpen(outputTerminal_ && !transcript_.AtLineStart());
}

void PosixPlatform::FlushConsole() { Show(false); }

int PosixPlatform::ReadKeyByte(int waitMs) {
  if (inputEnded_) return kEndOfInput;
  unsigned char byte = 0;
  for (;;) {
    pollfd ready = {STDIN_FILENO, POLLIN, 0};
    const int polled = poll(&ready, 1, waitMs);
    if (polled < 0 && errno == EINTR) {
      if (waitMs < 0) Show(true);  // a notice to show, or a screen to draw again
      continue;
    }
    if (polled == 0) return kNoByte;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    inputEnded_ = true;  // the end, a hang-up or a closed input: no key can come any more
    return kEndOfInput;
  }
}

void PosixPlatform::SkipEscapeSequence() {
  int next = ReadKeyByte(kSequenceGapMs);
  if (next == '[') {
    // Parameters and intermediates up to the final byte, which ends the sequence.
    for (int i = 0; i < 32; ++i) {
      next = ReadKeyByte(kSequenceGapMs);
      if (next < 0 || (next >= 0x40 && next <= 0x7E)) return;
    }
  } else if (next == 'O') {
    (void)ReadKeyByte(kSequenceGapMs);  // F1 to F4 and the keypad: one byte more
  }
  // Anything else after the escape came with it (Alt and a key): one press as well.
}

int PosixPlatform::ReadKey() {
  ++fileChanges_;
  screen_.EmitEndedLines();  // whoever answers sees every line ended so far
  const bool raw = inputTerminal_ && g_terminalSaved;
  if (raw) {
    // Keys without echo and without waiting for Enter, only while this key is awaited; the
    // interrupt key keeps working. Set before the question shows, so that a key typed the
    // moment it appears is not echoed either.
    struct termios keys = g_savedTerminal;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    NoteKeyWait(&keys);
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  }
  Show(true);
  int key = ReadKeyByte();
  if (raw && key == 0x1B) {
    SkipEscapeSequence();
  } else if (key != kEndOfInput && key >= 0x80) {
    const int length = Utf8SequenceLength(static_cast<unsigned char>(key));
    std::string sequence(1, static_cast<char>(key));
    for (int i = 1; i < length; ++i) {
      const int next = ReadKeyByte();
      if (next == kEndOfInput) break;
      sequence.push_back(static_cast<char>(next));
      if ((next & 0xC0) != 0x80) break;
    }
    key = static_cast<unsigned char>(Utf8ToCp866(sequence)[0]);
  }
  if (raw) {
    if (quietKeyboard_) {
      EchoOff();
    } else {
      RestoreKeyboard();
      NoteKeyWait(nullptr);
    }
  }
  ForgetLookups();  // the user may have changed files while the question waited
  answerShowing_ = true;  // until the question is taken off the screen
  return key;
}

void PosixPlatform::Delay(int milliseconds) {
  ++fileChanges_;
  if (!inputTerminal_ || milliseconds <= 0) return;
  FlushConsole();
  struct timespec wait {};
  wait.tv_sec = milliseconds / 1000;
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
  ForgetLookups();
}

// ---- Environment and process -------------------------------------------------------------

int PosixPlatform::ArgumentCount() { return static_cast<int>(arguments_.size()); }

Text PosixPlatform::Argument(int index) {
  if (index < 1 || static_cast<size_t>(index) > arguments_.size()) return Text();
  return arguments_[static_cast<size_t>(index - 1)];
}

bool PosixPlatform::GetEnvironment(const Text& name, Text& value) {
  const char* found = std::getenv(Cp866ToUtf8(name).c_str());
  if (found == nullptr) return false;
  value = Utf8ToCp866(found);
  return true;
}

int32_t PosixPlatform::TimeOfDay() {
  struct timespec now {};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) return 0;
  return ((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 100 +
         static_cast<int32_t>(now.tv_nsec / 10000000L);
}

void PosixPlatform::Exit(int code) {
  if (TakeHeldNotice()) screen_.InsertLineAbove(heldNotice_);
  screen_.EmitRemainingLines();
  if (mirrored_) {
    (void)screen_.TakeTranscript();
    WriteOut(mirror_->Sync(screen_, cursorVisible_) + mirror_->Finish());
    NoteLineOpen(!mirror_->AtLineStart());
  } else {
    WriteOut(Cp866ToUtf8(transcript_.Write(screen_.TakeTranscript(), Text(), false)));
    NoteLineOpen(false);
  }
  RestoreKeyboard();
  NoteCursorHidden(!cursorVisible_);
  EndByHeldSignal();  // the run is done: now a signal it held may end it
  std::exit(code);
}

void PosixPlatform::HoldInterrupts(const Text& notice) {
  heldNotice_ = notice;
  HoldEndingSignals();
  // Ctrl-C no longer ends the run, but the terminal would still echo it where the cursor
  // is, and the screen drawn around it would move: no echo until the end.
  if (inputTerminal_ && g_terminalSaved && !quietKeyboard_) {
    quietKeyboard_ = true;
    EchoOff();
  }
}

void PosixPlatform::EchoOff() {
  struct termios quiet = g_savedTerminal;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  NoteKeyWait(&quiet);
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

int PosixMain(int argc, char** argv, void (*run)()) {
#if defined(__GLIBC__)
  // A run's heap stays below a few megabytes and lives as long as the run: it grows in
  // steps of a megabyte and is never given back, instead of a trip to the kernel whenever
  // a stream buffer comes or goes.
  (void)mallopt(M_TOP_PAD, 1 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  OpenStandardDescriptors();
  static PosixPlatform host(argc, argv);
  SetHost(&host);
  InstallInterruptHandling(g_terminalSaved ? &g_savedTerminal : nullptr, host.Mirrored(),
                           host.Coloured());
  run();
  host.Exit(0);
}

}  // namespace kavsol
