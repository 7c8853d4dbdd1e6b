// An in-memory host for tests: files and directories, keys, screen, clock, figures, and
// failures of single operations on demand.
//
// How a test uses it:
//
//   kavsol::FakePlatform fake;                  // drive C: with an empty root, cwd C:\ .
//   kavsol::ScopedHost host(fake);              // Host() is the fake until the scope ends
//   fake.AddFile("C:\\WORK\\PICT.BMP", bytes);  // directories are made as needed
//   fake.ChangeDirectory("C:\\WORK");
//   fake.arguments = {"a", "pict.bmp"};         // DOS form, as the host would give them
//   fake.QueueKeys("y");                        // keys to come; none left = end of input
//   fake.FailNth(FakeOp::kWriteFile, 3, 5);     // the 3rd WriteFile fails with error 5
//   try { RunProgram(); } catch (const kavsol::ProgramExit& exit) { code = exit.code; }
//   EXPECT_EQ(fake.FileBytes("C:\\WORK\\PICT.SOL").size(), ...);
//   EXPECT_NE(fake.Transcript().find("Ok"), std::string::npos);
//
// Exit(code) does not end the test process: it throws ProgramExit{code}. The program is not
// written to be exception-safe: after a ProgramExit its program-wide singletons (the
// streams, the language flag, the message table...) are left as they were at the exit, and
// the fake does not know them. A test that runs the program again resets what it relies on.
//
// Names are looked up without regard to case (the program's upper-casing); a file or
// directory the program creates is stored under the lower-case form of its name, as on
// the real host. Paths are DOS form; only drive C: exists.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/screen_model.h"

namespace kavsol {

// Thrown by FakePlatform::Exit.
struct ProgramExit {
  int code;
};

// The operations whose failure a test can ask for.
enum class FakeOp {
  kOpenFile, kCreateFile, kCloseFile, kReadFile, kWriteFile, kSeekFile, kFileSize,
  kTruncateFile, kSetFileTime, kSetHandleAttributes, kSetFileAttributes, kSyncFile,
  kSyncDirectory, kDeleteFile, kRenameFile, kChangeDirectory, kMakeDirectory,
};

// One injected failure. It applies to the calls of `op` that match: with `nth` > 0 only the
// nth call of that operation (counting every call of it, 1-based); with `nameContains` not
// empty only calls whose path (upper-cased, full DOS form; for handle operations the open
// file's path) contains it, upper-cased. `times` limits how often it fires (-1: always).
// The call then returns `error` and changes nothing. For WriteFile, `shortBy` > 0 makes the
// write store all but that many bytes and return 0 instead: a full disk.
struct FakeFailure {
  FakeOp op = FakeOp::kOpenFile;
  int nth = 0;
  Text nameContains;
  int error = 5;
  int times = -1;
  uint32_t shortBy = 0;
};

class FakePlatform final : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // ---- The world, as the test sets it up and reads it back ----------------------------
  // Paths may be relative to the current directory. Missing directories are made.
  void AddFile(const Text& path, const std::string& bytes, uint8_t attr = kAttrArchive,
               uint32_t time = kDefaultTime);
  void AddDirectory(const Text& path);
  bool HasFile(const Text& path) const;       // a file (not a directory) is there
  bool HasDirectory(const Text& path) const;
  std::string FileBytes(const Text& path) const;  // "" when there is none
  uint8_t FileAttributes(const Text& path) const;
  uint32_t FileTime(const Text& path) const;
  // Names in a directory as stored (case kept), in byte order.
  std::vector<Text> List(const Text& directory) const;
  // Handles still open.
  int OpenHandleCount() const;

  // Keys still to come (code page 866 bytes). When none are left, ReadKey gives kEndOfInput.
  void QueueKeys(const std::string& keys);
  size_t KeysLeft() const { return keys_.size(); }

  // The screen model, its rows (trimmed, code page 866), and the transcript exactly as the
  // host would have written it by now when standard output is not a terminal (code page 866,
  // or UTF-8). An ended line is written when the next line gets text, before a key is read,
  // or at the exit; Exit writes everything, so a test that reads it after the program has
  // ended sees the whole run.
  const ScreenModel& Screen() const { return screen_; }
  Text ScreenRow(int row) const { return screen_.RowText(row); }
  const std::string& Transcript() const { return transcript_; }
  std::string TranscriptUtf8() const;
  bool CursorVisible() const { return cursorVisible_; }

  // Failures: the nth call of an operation, calls on matching names, or any rule.
  void FailNth(FakeOp op, int nth, int error);
  void FailMatching(FakeOp op, const Text& nameContains, int error, int times = -1);
  void AddFailure(const FakeFailure& failure);
  int CallCount(FakeOp op) const;
  // Every file operation made, in order, as "OpenFile C:\WORK\PICT.BMP", "WriteFile 3 512"...
  const std::vector<std::string>& CallLog() const { return calls_; }

  // Figures. Free space is capacity minus the bytes of all files, capped at 2,147,483,647,
  // unless freeSpaceOverride is set; readings queued in freeSpaceReadings come first. Writes
  // that do not fit in the capacity are short, as on a full disk.
  int64_t diskCapacity = int64_t{1} << 30;
  std::optional<int64_t> freeSpaceOverride;
  std::deque<int64_t> freeSpaceReadings;
  int driveStatus = 0;
  std::deque<int> driveStatusReadings;  // come first
  int64_t freeMemory = 600000;
  int64_t largestFreeBlock = 600000;
  // Set once the run has asked that interrupts wait for its end, with the notice it gave.
  bool interruptsHeld = false;
  Text heldNotice;

  // Environment and clock. TimeOfDay gives the queued readings first, then `clock`, which
  // then advances by `clockStep` (hundredths; wraps at midnight).
  std::vector<Text> arguments;  // Argument(1) is arguments[0]
  std::map<Text, Text> environment;
  std::deque<int32_t> clockReadings;
  int32_t clock = 12 * 360000;
  int32_t clockStep = 0;
  int64_t delayedMilliseconds = 0;  // the sum of all Delay calls (nothing pauses)

  static constexpr uint32_t kDefaultTime = (uint32_t{(2024 - 1980) << 9 | 6 << 5 | 15} << 16) |
                                           (10 << 11 | 30 << 5);  // 2024-06-15 10:30:00

  // ---- Platform ---------------------------------------------------------------------------
  int OpenFile(const Text& path, OpenMode mode, int& handle) override;
  int CreateFile(const Text& path, int& handle) override;
  int CreateTemporaryFile(const Text& path, int& handle) override;
  int CloseFile(int handle) override;
  int ReadFile(int handle, uint8_t* buffer, uint32_t bytes, uint32_t& done) override;
  int WriteFile(int handle, const uint8_t* buffer, uint32_t bytes, uint32_t& done) override;
  int SeekFile(int handle, int64_t offset) override;
  int FileSize(int handle, int64_t& size) override;
  int TruncateFile(int handle) override;
  int SetFileTime(int handle, uint32_t packedTime) override;
  int SetHandleAttributes(int handle, uint8_t attr) override;
  int SetFileAttributes(const Text& path, uint8_t attr) override;
  int SyncFile(int handle) override;
  int SyncDirectory(const Text& path) override;
  int DeleteFile(const Text& path) override;
  int RenameFile(const Text& from, const Text& to) override;
  bool FindEntry(const Text& name, uint8_t attrMask, DirEntry& entry) override;
  bool SameFile(const Text& a, const Text& b) override;

  Text CurrentDirectory(int drive) override;
  int ChangeDirectory(const Text& path) override;
  int MakeDirectory(const Text& path) override;
  int64_t FreeSpace(int drive) override;
  int DriveStatus(int drive) override;

  int64_t FreeMemory() override { return freeMemory; }
  int64_t LargestFreeBlock() override { return largestFreeBlock; }

  void ConsoleWrite(const Text& text) override { screen_.Write(text); }
  void SetTextColor(uint8_t foreground, uint8_t background) override {
    screen_.SetColor(foreground, background);
  }
  void GetCursor(int& column, int& row) override { screen_.GetCursor(column, row); }
  void SetCursor(int column, int row) override { screen_.SetCursor(column, row); }
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }
  void ClearScreen() override { screen_.Clear(); }
  ScreenCopy SaveScreen() override { return screen_.Save(); }
  void RestoreScreen(const ScreenCopy& copy) override { screen_.Restore(copy); }
  void FlushConsole() override;
  int ReadKey() override;
  void Delay(int milliseconds) override { delayedMilliseconds += milliseconds; }

  int ArgumentCount() override { return static_cast<int>(arguments.size()); }
  Text Argument(int index) override;
  bool GetEnvironment(const Text& name, Text& value) override;
  int32_t TimeOfDay() override;
  [[noreturn]] void Exit(int code) override;
  void HoldInterrupts(const Text& notice) override {
    interruptsHeld = true;
    heldNotice = notice;
  }

 private:
  struct Node;
  struct OpenFileState;
  struct Resolved;

  Resolved Resolve(const Text& path) const;
  Node* Find(const Text& path) const;
  Node* MakeDirectories(const Text& path);
  // The directory that holds the last of `upper` (components below `root`), or null.
  static Node* ParentOf(Node* root, const std::vector<Text>& upper);
  static int64_t BytesBelow(const Node& directory);
  // The first steps of both creations: the path resolved, the call logged and its planned
  // failure given, and the directory that is to hold the new file. 0 or an error number.
  int ParentForCreation(const Text& path, Resolved& resolved, Node*& parent);
  int Failure(FakeOp op, const Text& name, uint32_t* shortBy = nullptr);
  OpenFileState* Open(int handle);
  int NewHandle(std::shared_ptr<Node> node, bool writable, bool denyWrite);
  bool WriteLocked(const Node* node, int exceptHandle) const;
  int64_t UsedBytes() const;
  void Log(const std::string& line) { calls_.push_back(line); }

  std::shared_ptr<Node> root_;
  std::vector<std::string> currentPath_;  // upper-cased components below the root
  std::vector<std::unique_ptr<OpenFileState>> handles_;
  std::deque<unsigned char> keys_;
  ScreenModel screen_;
  std::string transcript_;
  bool cursorVisible_ = true;
  std::vector<FakeFailure> failures_;
  std::map<FakeOp, int> callCounts_;
  std::vector<std::string> calls_;
};

// Makes a platform the host for the life of the scope, then puts the previous one back.
class ScopedHost {
 public:
  explicit ScopedHost(Platform& platform);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  Platform* previous_;
};

}  // namespace kavsol
