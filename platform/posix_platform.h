// The host platform on Linux and other POSIX systems: drive C: is the host's file system, the
// screen model is shown on a terminal or written as a line transcript.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/screen_model.h"
#include "platform/terminal_mirror.h"
#include "platform/transcript_writer.h"

namespace kavsol {

class PosixPlatform final : public Platform {
 public:
  // Takes the arguments after the program name and the host's current directory.
  PosixPlatform(int argc, char** argv);
  ~PosixPlatform() override;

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
  uint32_t HandlePermissions(int handle) override;
  int SetHandlePermissions(int handle, uint32_t permissions) override;
  int SetFileAttributes(const Text& path, uint8_t attr) override;
  int SyncFile(int handle) override;
  int SyncDirectory(const Text& path) override;
  int HandleIdentity(int handle, FileIdentity& identity) override;
  int NameIdentity(const Text& path, FileIdentity& identity) override;
  int DeleteFile(const Text& path) override;
  int RenameFile(const Text& from, const Text& to) override;
  bool FindEntry(const Text& name, uint8_t attrMask, DirEntry& entry) override;
  bool SameFile(const Text& a, const Text& b) override;

  Text CurrentDirectory(int drive) override;
  int ChangeDirectory(const Text& path) override;
  int MakeDirectory(const Text& path) override;
  int64_t FreeSpace(int drive) override;
  int DriveStatus(int drive) override;
  // Asked of the open file's own file system (fstatvfs): no walk of the directory's path.
  int64_t FileFreeSpace(int drive, int handle) override;
  int FileDriveStatus(int drive, int handle) override;

  int64_t FreeMemory() override;
  int64_t LargestFreeBlock() override;

  void ConsoleWrite(const Text& text) override;
  void SetTextColor(uint8_t foreground, uint8_t background) override;
  void GetCursor(int& column, int& row) override;
  void SetCursor(int column, int row) override;
  void SetCursorVisible(bool visible) override;
  void ClearScreen() override;
  ScreenCopy SaveScreen() override;
  void RestoreScreen(const ScreenCopy& copy) override;
  void FlushConsole() override;
  bool OutputIsTerminal() override { return outputTerminal_; }
  int ReadKey() override;
  void Delay(int milliseconds) override;

  int ArgumentCount() override;
  Text Argument(int index) override;
  bool GetEnvironment(const Text& name, Text& value) override;
  int32_t TimeOfDay() override;
  [[noreturn]] void Exit(int code) override;
  void HoldInterrupts(const Text& notice) override;

  // The screen is mirrored on a terminal with cursor moves (else a transcript is written).
  bool Mirrored() const { return mirrored_; }
  bool Coloured() const { return colours_; }

  // The host path a DOS path names now (for tests of the mapping).
  std::string HostPath(const Text& path) const;

 private:
  int Descriptor(int handle) const;  // -1 for a handle that is not open
  int NewHandle(int fd, const std::string& hostPath);
  // After a change of an open file's contents, time or mode: what was said of it goes.
  void ForgetHandleState(int handle);
  // One byte of standard input; `waitMs` >= 0 gives up after that long (kNoByte).
  int ReadKeyByte(int waitMs = -1);
  // The rest of an escape sequence, read and dropped: it is one key press.
  void SkipEscapeSequence();
  void Show(bool keyWait);
  // The keyboard's own modes without echo, in force between key waits (see HoldInterrupts).
  void EchoOff();
  bool OpenedStateKept(int handle) const;
  int CreateHostFile(const std::string& host, int& handle);
  int CreateExclusiveHostFile(const std::string& host, int& handle);
  // The free space and the status of the current directory's file system (kNoHandle) or of
  // the open file `handle`'s.
  int64_t SpaceQuery(int handle);
  int StatusQuery(int handle);
  void WriteOut(const std::string& bytes);

  std::vector<Text> arguments_;
  std::vector<int> descriptors_;  // by handle; -1 where free
  std::vector<std::string> handlePaths_;  // by handle: the host path it was opened by
  std::string currentDirectory_;  // absolute host path
  // FindEntry's host path, built in the same room each time: every step of a walk asks one.
  std::string entryPath_;
  // What the last free-space query found of its file system, as a drive status, and where it
  // asked (the current directory, and the file asked by, or kNoHandle): the status of the
  // drive's last operation, for the DriveStatus that follows it.
  int lastQueryStatus_ = 0;
  std::string lastQueryDirectory_;
  int lastQueryHandle_ = -1;
  bool lastQueryPending_ = false;
  // The last free-space answer, given once more to the query that follows the drive check
  // while no file has been touched since (fileChanges_ counts every call that may change
  // what a file system holds, and every wait for the user).
  int64_t lastSpace_ = 0;
  long long lastSpaceAt_ = 0;
  uint64_t lastSpaceChanges_ = 0;
  bool lastSpaceKept_ = false;
  uint64_t fileChanges_ = 0;
  // What fstat said of the file just opened, for the questions about that handle that come
  // before anything else is done to or with a file (its size, identity, permissions): one
  // answer instead of a second fstat a moment later. openedHandle_ is -1 when there is none.
  int openedHandle_ = -1;
  uint64_t openedChanges_ = 0;
  FileIdentity openedIdentity_;
  uint32_t openedMode_ = 0;
  ScreenModel screen_;
  // Made only when the screen is mirrored: a transcript run has no use for its copy of the
  // screen.
  std::optional<TerminalMirror> mirror_;
  TranscriptWriter transcript_;
  bool outputTerminal_ = false;
  bool mirrored_ = false;
  bool colours_ = true;  // a terminal wide enough for the screen, not TERM=dumb
  Text heldNotice_;
  bool answerShowing_ = false;
  bool quietKeyboard_ = false;  // a key was read and its question is still on the screen
  bool inputTerminal_ = false;
  bool inputEnded_ = false;
  bool cursorVisible_ = true;
};

// Start-up on a POSIX host: makes sure the standard descriptors are open, installs the host
// and the interrupt handling (platform/interrupts.h), runs the program and ends it with exit
// code 0 should it return.
int PosixMain(int argc, char** argv, void (*run)());

}  // namespace kavsol
