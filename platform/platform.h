// The one doorway between the program and its host: files, console, keyboard, clock, memory.
//
// Everything above this interface keeps the DOS model: drive letters, '\' separators,
// upper-cased code page 866 names, FAT attributes and packed time stamps, an 80 x 25 colour
// text screen. An implementation maps that model onto a real host (PosixPlatform) or onto an
// in-memory world that tests control (FakePlatform).
//
// Conventions for every call:
//  - Texts are code page 866 bytes (`Text`). Paths are DOS form: "C:\DIR\NAME.EXT", or
//    relative to the current directory ("NAME.EXT", "SUB\NAME.EXT").
//  - Calls that can fail return an error code: 0 for success, otherwise a positive host
//    error number (errno on POSIX). They never print anything.
//  - Handles are small non-negative integers; kNoHandle marks "no file".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavsol {

using Text = std::string;  // code page 866 bytes

// FAT attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrAny = 0x3F;

inline constexpr int kNoHandle = -1;

// HandlePermissions of a host that keeps no permissions beside the attributes.
inline constexpr uint32_t kNoPermissions = 0xFFFFFFFFu;

// CreateTemporaryFile's answer when the name is held by another live run, or something in
// its place cannot be cleared away: the caller takes another name.
inline constexpr int kNameHeld = 17;  // EEXIST on POSIX

// One entry found by a directory search.
struct DirEntry {
  Text name;          // as the host holds it, converted to code page 866 (not upper-cased)
  uint8_t attr = 0;   // FAT attribute bits
  uint32_t time = 0;  // packed FAT date (high 16 bits) and time (low 16 bits), local time
  int64_t size = 0;   // bytes
};

// What tells one file from another, and a file from itself after a change: the device and
// inode, the size and the modification and change times. `links` counts the file's names;
// `symbolicLink` says whether the name looked up is a link itself.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  uint64_t links = 0;
  bool symbolicLink = false;
  bool SameFileAs(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool Unchanged(const FileIdentity& other) const {
    return SameFileAs(other) && size == other.size && modifiedNs == other.modifiedNs &&
           changedNs == other.changedNs;
  }
};

// The error number a host gives for a call it cannot answer.
inline constexpr int kNotSupported = 38;

enum class OpenMode {
  kReadShared,           // read only, others may read and write
  kReadWriteDenyWrite,   // read and write, others barred from writing (advisory lock)
};

struct ScreenCell {
  uint8_t ch = ' ';     // code page 866 character
  uint8_t color = 0x07; // low nibble foreground, high nibble background
};

// A copy of the whole text screen and the cursor, for questions and progress labels.
struct ScreenCopy {
  std::vector<ScreenCell> cells;  // 80 x 25, row-major
  int column = 1;                 // 1-based cursor position at the time of the copy
  int row = 1;
};

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// Colours of the text console.
inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kBlue = 1;
inline constexpr uint8_t kGreen = 2;
inline constexpr uint8_t kCyan = 3;
inline constexpr uint8_t kRed = 4;
inline constexpr uint8_t kLightGrey = 7;
inline constexpr uint8_t kYellow = 14;
inline constexpr uint8_t kWhite = 15;

inline constexpr int kEndOfInput = -1;  // ReadKey at the end of standard input

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- Files -------------------------------------------------------------------------
  // Opens an existing file. kReadWriteDenyWrite takes the write lock; an open that cannot
  // take it fails as a sharing violation does.
  virtual int OpenFile(const Text& path, OpenMode mode, int& handle) = 0;
  // Creates a file, or empties an existing one, open for reading and writing with the write
  // lock taken before anything is emptied. Never writes through a symbolic link: a link in
  // that place is removed and a regular file made. New files are readable by the owner only.
  virtual int CreateFile(const Text& path, int& handle) = 0;
  // Creates a temporary file that only this run writes: a new file of its own, made
  // exclusively (never an existing file, never through a link), readable by the owner only,
  // open for reading and writing with the write lock taken. What is in the place already is
  // cleared away first when no run holds it; kNameHeld when a run holds it or it cannot be
  // cleared away.
  virtual int CreateTemporaryFile(const Text& path, int& handle) = 0;
  virtual int CloseFile(int handle) = 0;
  // Reads up to `bytes` bytes at the current position; `done` is what was read.
  virtual int ReadFile(int handle, uint8_t* buffer, uint32_t bytes, uint32_t& done) = 0;
  // Writes at the current position; `done` is what was written (short on a full disk).
  virtual int WriteFile(int handle, const uint8_t* buffer, uint32_t bytes, uint32_t& done) = 0;
  virtual int SeekFile(int handle, int64_t offset) = 0;  // absolute position
  virtual int FileSize(int handle, int64_t& size) = 0;
  virtual int TruncateFile(int handle) = 0;  // cut the file at its current position
  // Sets the packed FAT time stamp of an open file (its modification time on the host).
  virtual int SetFileTime(int handle, uint32_t packedTime) = 0;
  // Sets FAT attributes of an open file (only the read-only bit reaches the host).
  virtual int SetHandleAttributes(int handle, uint8_t attr) = 0;
  // The permissions the host keeps for an open file beside its attributes (on POSIX the
  // 0777 part of its mode), for a file made from it to take over; kNoPermissions when the
  // host keeps none. A file the program makes gets its input's: an archive its source's, a
  // restored file its archive's, as the Unix compressors do.
  virtual uint32_t HandlePermissions(int handle) { (void)handle; return kNoPermissions; }
  // Gives an open file such permissions; attributes set afterwards adjust its write bits.
  virtual int SetHandlePermissions(int handle, uint32_t permissions) {
    (void)handle;
    (void)permissions;
    return 0;
  }
  // Sets FAT attributes by name (only the read-only bit reaches the host).
  virtual int SetFileAttributes(const Text& path, uint8_t attr) = 0;
  // Makes an open file's data, or a directory's entries, reach the disk.
  virtual int SyncFile(int handle) { (void)handle; return 0; }
  virtual int SyncDirectory(const Text& path) { (void)path; return 0; }
  // The identity of an open file, and of the file a name leads to now (links followed; the
  // name's own link status in `symbolicLink`). Hosts that cannot tell return kNotSupported,
  // and the callers then go on as if nothing had changed.
  virtual int HandleIdentity(int handle, FileIdentity& identity) {
    (void)handle;
    identity = FileIdentity{};
    return kNotSupported;
  }
  virtual int NameIdentity(const Text& path, FileIdentity& identity) {
    (void)path;
    identity = FileIdentity{};
    return kNotSupported;
  }
  virtual int DeleteFile(const Text& path) = 0;   // acts on a link itself, never its target
  virtual int RenameFile(const Text& from, const Text& to) = 0;
  // Directory search: looks `name` (a single component, no '\') up in the current
  // directory. Entries whose attributes are not covered by `attrMask` are skipped, except
  // that ordinary files (archive bit only) are always found, as on DOS. True when found.
  virtual bool FindEntry(const Text& name, uint8_t attrMask, DirEntry& entry) = 0;
  // Full-path identity of two files (same host file), for refusing source == archive.
  virtual bool SameFile(const Text& a, const Text& b) = 0;

  // ---- Directories and drives --------------------------------------------------------
  // Current directory of a drive (1 = A, 3 = C; 0 = the current drive), DOS form without a
  // trailing backslash except for a root ("C:\").
  virtual Text CurrentDirectory(int drive) = 0;
  // Makes a directory current; a path with a drive letter also makes that drive current.
  virtual int ChangeDirectory(const Text& path) = 0;
  virtual int MakeDirectory(const Text& path) = 0;
  // Free bytes on the drive that holds the current directory of `drive` (0 = current),
  // capped at 2,147,483,647; -1 when it cannot be told.
  virtual int64_t FreeSpace(int drive) = 0;
  // Status of the last operation on a drive as the PC disk services report it: 0 no
  // problem, 3 write protected, other values other failures.
  virtual int DriveStatus(int drive) = 0;
  // FreeSpace and DriveStatus for the drive of an open file written there (a flush's checks,
  // with the file's directory current): the drive that holds the file itself. A host that
  // cannot ask by the file answers for the current directory's drive.
  virtual int64_t FileFreeSpace(int drive, int handle) {
    (void)handle;
    return FreeSpace(drive);
  }
  virtual int FileDriveStatus(int drive, int handle) {
    (void)handle;
    return DriveStatus(drive);
  }

  // ---- Memory ------------------------------------------------------------------------
  virtual int64_t FreeMemory() = 0;
  virtual int64_t LargestFreeBlock() = 0;

  // ---- Console (80 x 25 model; columns and rows are 1-based) -------------------------
  // Writes text at the cursor in the current colour. '\r' moves to column 1, '\n' to the
  // next row (scrolling at the bottom); other bytes are characters. Writing past column 80
  // wraps to the next row.
  virtual void ConsoleWrite(const Text& text) = 0;
  virtual void SetTextColor(uint8_t foreground, uint8_t background) = 0;
  virtual void GetCursor(int& column, int& row) = 0;
  virtual void SetCursor(int column, int row) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void ClearScreen() = 0;
  virtual ScreenCopy SaveScreen() = 0;
  virtual void RestoreScreen(const ScreenCopy& copy) = 0;  // cells and cursor
  virtual void FlushConsole() = 0;
  // Somebody watches the screen as it is drawn (standard output is a terminal): only then
  // is a page of text worth a key before the next.
  virtual bool OutputIsTerminal() { return true; }
  // Keyboard: blocks for one key and returns its code page 866 code (0..255), or
  // kEndOfInput when no more keys can come.
  virtual int ReadKey() = 0;
  // Pause; real hosts pause only when the keyboard is a terminal.
  virtual void Delay(int milliseconds) = 0;

  // ---- Environment and process -------------------------------------------------------
  virtual int ArgumentCount() = 0;      // arguments after the program name
  virtual Text Argument(int index) = 0; // 1-based; "" beyond the last, DOS form
  virtual bool GetEnvironment(const Text& name, Text& value) = 0;
  // Local time of day in hundredths of a second since midnight.
  virtual int32_t TimeOfDay() = 0;
  // Ends the program with the exit code (the console is flushed, a terminal restored).
  [[noreturn]] virtual void Exit(int code) = 0;
  // From now on the interrupt and the other ending signals wait for the end of the run
  // (the source has been cut); when one comes, `notice` is shown once as a line of its own.
  virtual void HoldInterrupts(const Text& notice) { (void)notice; }
};

// The host the program runs on; set once at start (or by a test).
Platform& Host();
void SetHost(Platform* platform);
// The host set now, or null before start-up (for tests that swap hosts).
Platform* HostIfSet();

}  // namespace kavsol
