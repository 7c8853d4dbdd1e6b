// Hardening tests' shared support: sample files, in-process runs on the fake platform with
// every program-wide state reset, archive surgery, and running the real binary with its
// resource usage.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "support/hand_built_archive.h"

namespace kavsol::test {

// Every method letter the command line takes, one archive kind each (f, n and b differ only
// in strength, m may switch filters, m1..m4 are the fixed filters).
const std::vector<std::string>& AllMethodLetters();

// Small samples of a few KB: a text, a binary and a 16-bit stereo wave (for the filters).
std::string SampleText();
std::string SampleBinary();
std::string SampleWave();

// The messages a damaged or unusable archive may end with (English), as whole lines.
inline constexpr char kSizeErrorPrefix[] = "Message: Archive size error in ";
inline constexpr char kHeaderDamagedPrefix[] = "Message: Archive header is damaged in file ";
inline constexpr char kWrongIdText[] = "has wrong archive ID.";
inline constexpr char kUnsupportedLine[] =
    "Error: Archive format is not supported in current version.";
inline constexpr char kBadExternalCrcLine[] =
    "Message: Incorrect external CRC (archive is damaged).";
inline constexpr char kInternalErrorLine[] =
    "Message: KAVSOL internal error ! Please inform the author.";

// What a run on a damaged archive ended with, by its message.
enum class Outcome {
  kOk,
  kSizeError,
  kWrongId,
  kHeaderDamaged,
  kUnsupported,
  kBadExternalCrc,
  kInternalError,
  kOther
};
const char* OutcomeName(Outcome outcome);
// Classifies a transcript (the fake's, or the binary's standard output).
Outcome ClassifyTranscript(const std::string& transcript);

// Puts every program-wide state back to how a fresh process has it: the streams, the
// language, the three codes (their previous lengths carry over between runs otherwise),
// the shared counts and the LZBAH strength.
void ResetEverything();

// Runs the program on the fake with `arguments`; the exit code (-1 when it returned).
int RunFresh(FakePlatform& fake, const std::vector<Text>& arguments);

// Compresses `data` as C:\WORK\<name> with method `letter` on a fresh fake; the archive.
std::string CompressInProcess(const std::string& data, const std::string& letter,
                              const std::string& name = "SAMPLE.DAT");

// Every file below `directory` of the fake, as full DOS paths, in byte order.
std::vector<Text> FilesBelow(const FakePlatform& fake, const Text& directory);

// One run of the real binary, with what the kernel counted for it.
struct ChildRun {
  int exitCode = -1;
  int signal = 0;
  bool timedOut = false;
  std::string out;
  std::string err;
  long maxRssKb = 0;  // peak resident set of the child (-1: not measured)
  double seconds = 0;
  bool interrupted = false;           // SIGINT was sent
  double secondsAfterInterrupt = -1;  // from SIGINT to the end
};
struct ChildOptions {
  std::string cwd;
  std::string input;  // standard input bytes; "" = end of input at once
  int timeoutMs = 60000;
  std::vector<std::string> prefix;  // a program in front: {"strace", ...}
  // Sends SIGINT after the file `interruptWhenExists` exists and holds at least
  // `interruptAtBytes` bytes (checked every few milliseconds); "" = never.
  std::string interruptWhenExists;
  int64_t interruptAtBytes = 1;
  int startAfterMs = 0;  // RunTogether: started this long after the first
  // Measures the peak through GNU time, which the binary is started from: a child forked
  // from this (possibly large) test process would count the test's own pages as well. The
  // sanitizer's quarantine of freed blocks is turned off, so that the peak is the
  // program's. maxRssKb is -1 when GNU time is missing.
  bool measurePeak = false;
  // Appended to the sanitizer's options ("detect_leaks=0" under strace: the leak checker
  // cannot run beneath a tracer).
  std::string asanOptions;
};
// Starts the binary with `args` in its own process group, standard output and error on
// pipes, and waits for it (killing the group at the timeout).
ChildRun RunChild(const std::vector<std::string>& args, const ChildOptions& options);

// Several runs of the binary started at the same moment (each its own options); waits for
// all of them.
std::vector<ChildRun> RunTogether(const std::vector<std::vector<std::string>>& args,
                                  const std::vector<ChildOptions>& options);

// Every entry below a host directory (relative paths, '/' separated, links not followed),
// sorted.
std::vector<std::string> HostTree(const std::string& directory);

// The bytes, mode and modification time of a host file, for "left untouched" checks.
struct FileFingerprint {
  std::string bytes;
  unsigned mode = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileFingerprint&) const = default;
};
FileFingerprint Fingerprint(const std::string& path);

// True when the binary was built with AddressSanitizer (its runs are slower).
bool BinaryIsSanitized();
// GNU time, for ChildOptions::measurePeak.
bool HaveGnuTime();

}  // namespace kavsol::test
