// Hardening tests' shared support: samples, fresh in-process runs, archive surgery and child
// processes with their resource usage.
#include "hardening_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/archive_header.h"
#include "archive/crc.h"
#include "entropy/huffman_code.h"
#include "entropy/redundancy.h"
#include "fileio/output_stream.h"
#include "fileio/source_shrinking.h"
#include "lzbah/lzbah_encoder.h"
#include "shell/clock_time.h"
#include "shell/program.h"
#include "support/program_on_fake.h"
#include "support/run_program.h"

namespace kavsol::test {

namespace {

using Clock = std::chrono::steady_clock;

// At most `bytes` bytes come back. A file that is missing or shorter raises no error: gcount()
// cuts the buffer to what was read, down to an empty string.
std::string CorpusPrefix(const std::string& relative, size_t bytes) {
  std::ifstream in(std::string(KAVSOL_CORPUS_DIR) + "/" + relative, std::ios::binary);
  std::string data(bytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(bytes));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// Takes a '\r' off each line end, so the whole-line comparisons in ClassifyTranscript hold for
// CRLF and LF output alike.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// GNU time, which measures the peak memory of the program it starts.
constexpr char kGnuTime[] = "/usr/bin/time";

// What the child of RunChild runs, made before the fork: with other threads about (a test
// may change files from one while the program runs), a child that allocated between fork
// and exec could wait for ever on a lock another thread held at the fork.
struct ChildExec {
  // The environment is built from nothing, so the child sees a fixed PATH and just the listed
  // variables that are set here. The extra sanitizer options go behind the inherited ones: "a=1"
  // and "b=0" give "a=1:b=0".
  ChildExec(const std::vector<std::string>& argvIn, const std::string& asanExtra)
      : argv(argvIn) {
    env = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
    for (const char* name : {"HOME", "TZ", "TMPDIR", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = asan != nullptr ? asan : "";
    if (!asanExtra.empty()) asanOptions += (asanOptions.empty() ? "" : ":") + asanExtra;
    if (!asanOptions.empty()) env.push_back("ASAN_OPTIONS=" + asanOptions);
    // The pointers are taken only once argv and env are complete. A later push_back could
    // reallocate the vector and move the short strings, whose characters lie inside the string
    // objects themselves.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  // A copy would hold pointers into the strings of the object it was made from.
  ChildExec(const ChildExec&) = delete;
  ChildExec& operator=(const ChildExec&) = delete;

  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::vector<char*> args;  // into argv and env: the strings must not move
  std::vector<char*> envp;
};

// Sets up the child side of RunChild: own process group, pipes, working directory.
[[noreturn]] void ExecChild(const ChildExec& exec, const std::string& cwd, int in, int out,
                            int err) {
  // The parent makes the same call after the fork. Whichever process runs first, the group exists
  // before Step may kill it.
  setpgid(0, 0);
  // The dup2 copies lose the close-on-exec flag and survive the exec, while the pipe ends they
  // were made from are closed by it.
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  // _exit skips the exit handlers and stream buffers copied from the test process, which would
  // otherwise run or be written a second time.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  // An ignored signal stays ignored across an exec. Without these two lines the child would
  // inherit what the test process does with SIGINT and SIGPIPE.
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  // A name without a slash, such as a prefix program, is looked up along the PATH of the calling
  // process, not the one in envp.
  execvpe(exec.args[0], exec.args.data(), exec.envp.data());
  _exit(127);
}

// The state of one child between two calls of Step. A descriptor is -1 once it is closed, and
// `result` is complete only when `done` is set.
struct Running {
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
  Clock::time_point started;
  Clock::time_point deadline;
  bool interrupted = false;
  Clock::time_point interruptedAt;
  bool done = false;
  ChildRun result;
  std::string peakFile;  // where GNU time writes the peak
};

// Builds the command from the outside in: GNU time, the prefix program, the binary, its arguments.
// If the pipes cannot be made, the run comes back as already done, with the default exit code of
// -1.
Running Start(const std::vector<std::string>& args, const ChildOptions& options) {
  Running running;
  std::vector<std::string> argv;
  if (options.measurePeak && HaveGnuTime()) {
    char pattern[] = "/tmp/kavsol-peak-XXXXXX";
    const int fd = mkstemp(pattern);
    // Only the unique name is wanted here, as GNU time opens the file itself by its path.
    if (fd >= 0) close(fd);
    running.peakFile = pattern;
    argv = {kGnuTime, "-f", "%M", "-o", running.peakFile};
  }
  argv.insert(argv.end(), options.prefix.begin(), options.prefix.end());
  argv.push_back(KavsolBinary());
  argv.insert(argv.end(), args.begin(), args.end());
  int inPipe[2], outPipe[2], errPipe[2];
  // O_CLOEXEC keeps the child from holding on to the original ends. A child that still had
  // inPipe[1] open would never see the end of its own input.
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    running.done = true;
    return running;
  }
  running.started = Clock::now();
  running.deadline = running.started + std::chrono::milliseconds(options.timeoutMs);
  std::string asanExtra = options.asanOptions;
  if (options.measurePeak) {
    // With "detect_leaks=0" given by the caller, this makes "detect_leaks=0:quarantine_size_mb=0".
    asanExtra += (asanExtra.empty() ? "" : ":") + std::string("quarantine_size_mb=0");
  }
  const ChildExec exec(argv, asanExtra);
  const pid_t pid = fork();
  if (pid == 0) ExecChild(exec, options.cwd, inPipe[0], outPipe[1], errPipe[1]);
  setpgid(pid, pid);
  running.pid = pid;
  // These ends now belong to the child. With outPipe[1] still open here, reading the output would
  // never report its end.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // The answers are few bytes: they fit in the pipe at once, and then the input ends. A child
  // that has already ended (one that refuses at once, while this process waited for the
  // processor) closed the pipe: the write fails instead of the signal ending the test.
  IgnoreBrokenPipes();
  if (!options.input.empty()) {
    (void)!write(inPipe[1], options.input.data(), options.input.size());
  }
  close(inPipe[1]);
  running.outFd = outPipe[0];
  running.errFd = errPipe[0];
  // Step polls several children in turn, so a read from an empty pipe has to return at once
  // instead of holding up the others.
  fcntl(running.outFd, F_SETFL, O_NONBLOCK);
  fcntl(running.errFd, F_SETFL, O_NONBLOCK);
  return running;
}

// A missing file gives -1, which is below a threshold of 0, so "exists but empty" and "not there
// yet" stay apart.
int64_t SizeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Reads what the child wrote, reaps it when it ended; true when it is done.
bool Step(Running& running, const ChildOptions& options) {
  // The order below matters: drain the pipes, interrupt if due, try to reap, and only then look at
  // the deadline. A child that has already ended is thus reported as ended even when the deadline
  // has passed.
  if (running.done) return true;
  char buffer[65536];
  for (int* fd : {&running.outFd, &running.errFd}) {
    if (*fd < 0) continue;
    // Draining on each call also keeps the child from blocking on a full pipe. EAGAIN and EINTR
    // leave the descriptor open for the next call; the end of output or another error closes it.
    for (;;) {
      const ssize_t got = read(*fd, buffer, sizeof buffer);
      if (got > 0) {
        (fd == &running.outFd ? running.result.out : running.result.err)
            .append(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(*fd);
        *fd = -1;
      }
      break;
    }
  }
  // The flag limits this to one SIGINT per run. The signal goes to the started process alone, not
  // to its group.
  if (!running.interrupted && !options.interruptWhenExists.empty() &&
      SizeOf(options.interruptWhenExists) >= options.interruptAtBytes) {
    kill(running.pid, SIGINT);
    running.interrupted = true;
    running.interruptedAt = Clock::now();
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, where getrusage would mix all children reaped so far.
  // WNOHANG makes it return 0 while the child is still running.
  const pid_t reaped = wait4(running.pid, &status, WNOHANG, &usage);
  if (reaped == running.pid) {
    // Whatever is still in the pipes.
    for (int* fd : {&running.outFd, &running.errFd}) {
      if (*fd < 0) continue;
      ssize_t got;
      // The child may have written between the drain above and its end. The descriptors do not
      // block, so the loop also stops if a descendant still holds the pipe open.
      while ((got = read(*fd, buffer, sizeof buffer)) > 0) {
        (fd == &running.outFd ? running.result.out : running.result.err)
            .append(buffer, static_cast<size_t>(got));
      }
      close(*fd);
      *fd = -1;
    }
    // Just one of the two applies: after a signal exitCode stays -1, after a normal exit signal
    // stays 0.
    if (WIFEXITED(status)) running.result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) running.result.signal = WTERMSIG(status);
    running.result.maxRssKb = usage.ru_maxrss;
    // When GNU time is in front, it is the process reaped here, so the kernel's figure is dropped
    // for the one in the peak file. Without that file the result stays -1.
    if (options.measurePeak) {
      running.result.maxRssKb = -1;
      if (!running.peakFile.empty()) {
        std::ifstream peak(running.peakFile);
        // GNU time writes "Command exited with non-zero status N" first when it is not 0.
        for (std::string line; std::getline(peak, line);) {
          // For a run that exits with 255 the file holds the status sentence and then, say,
          // "5120". The sentence starts with a letter and is passed over, and 5120 is stored.
          if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            running.result.maxRssKb = std::stol(line);
          }
        }
        std::remove(running.peakFile.c_str());
      }
    }
    running.result.seconds = std::chrono::duration<double>(Clock::now() - running.started).count();
    running.result.interrupted = running.interrupted;
    if (running.interrupted) {
      running.result.secondsAfterInterrupt =
          std::chrono::duration<double>(Clock::now() - running.interruptedAt).count();
    }
    running.done = true;
    return true;
  }
  if (Clock::now() > running.deadline) {
    // The group kill reaches programs started by GNU time or the prefix. The second kill covers
    // the started process itself should the group not exist.
    kill(-running.pid, SIGKILL);
    kill(running.pid, SIGKILL);
    running.result.timedOut = true;
    // SIGKILL cannot be caught, so waiting without WNOHANG is brief, and it leaves no zombie. A
    // timed-out result keeps its defaults for exitCode, signal and seconds, so timedOut has to be
    // checked first.
    while (wait4(running.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    for (int* fd : {&running.outFd, &running.errFd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    running.done = true;
    return true;
  }
  return false;
}

}  // namespace

const std::vector<std::string>& AllMethodLetters() {
  static const std::vector<std::string> letters = {"s", "h",  "a",  "f",  "n", "b",
                                                   "m", "m1", "m2", "m3", "m4"};
  return letters;
}

std::string SampleText() { return CorpusPrefix("canterbury/grammar.lsp", 3721); }

std::string SampleBinary() { return CorpusPrefix("calgary/obj1", 3000); }

// Bare samples without a file header: 1200 pairs of left and right, 2 bytes each, make 4800 bytes.
// The left channel stays within 8300 either way, well inside 16 bits.
std::string SampleWave() {
  std::string wave;
  for (int i = 0; i < 1200; ++i) {
    const double t = i / 44.1;
    const auto left = static_cast<int16_t>(8000 * std::sin(t * 0.9) + 300 * std::sin(t * 7.3));
    const auto right = static_cast<int16_t>(6000 * std::sin(t * 1.3 + 1));
    for (int16_t sample : {left, right}) {
      // Low byte first: a sample of -2 is stored as FE FF.
      wave.push_back(static_cast<char>(sample & 0xFF));
      wave.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
  }
  return wave;
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOk:
      return "Ok";
    case Outcome::kSizeError:
      return "archive size error";
    case Outcome::kWrongId:
      return "wrong archive ID";
    case Outcome::kHeaderDamaged:
      return "header damaged";
    case Outcome::kUnsupported:
      return "format not supported";
    case Outcome::kBadExternalCrc:
      return "Bad + external CRC";
    case Outcome::kInternalError:
      return "Bad + internal error";
    case Outcome::kOther:
      return "other";
  }
  return "?";
}

// Strict on purpose: a transcript that mixes messages, or whose message and result line disagree,
// becomes kOther, so a test that expects one clean ending fails on it.
Outcome ClassifyTranscript(const std::string& transcript) {
  int found = 0;
  Outcome outcome = Outcome::kOther;
  bool bad = false;
  bool ok = false;
  for (const std::string& line : Lines(transcript)) {
    Outcome here = Outcome::kOther;
    if (StartsWith(line, kSizeErrorPrefix)) {
      here = Outcome::kSizeError;
    } else if (StartsWith(line, "Error: File ") && line.find(kWrongIdText) != std::string::npos) {
      here = Outcome::kWrongId;
    } else if (StartsWith(line, kHeaderDamagedPrefix)) {
      here = Outcome::kHeaderDamaged;
    } else if (line == kUnsupportedLine) {
      here = Outcome::kUnsupported;
    } else if (line == kBadExternalCrcLine) {
      here = Outcome::kBadExternalCrc;
    } else if (line == kInternalErrorLine) {
      here = Outcome::kInternalError;
    }
    // The size check comes first because size() - 5 would wrap round on a shorter line.
    if (line.size() >= 5 && line.compare(line.size() - 5, 5, ": Bad") == 0) bad = true;
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, ": Ok") == 0) ok = true;
    if (here != Outcome::kOther) {
      ++found;
      outcome = here;
    }
  }
  // The same message printed twice counts as two and is kOther as well.
  if (found > 1) return Outcome::kOther;
  if (found == 1) {
    // A checksum message belongs to a "Bad" result line, and no other message does.
    const bool crcMessage =
        outcome == Outcome::kBadExternalCrc || outcome == Outcome::kInternalError;
    // A checksum message without a ": Bad" line, another message beside one, or a message together
    // with ": Ok" all end here.
    if (crcMessage != bad || ok) return Outcome::kOther;
    return outcome;
  }
  return ok && !bad ? Outcome::kOk : Outcome::kOther;
}

void ResetEverything() { ResetProgramState(); }

int RunFresh(FakePlatform& fake, const std::vector<Text>& arguments) {
  return RunOnFake(fake, arguments);
}

// The letter follows "-m" directly, so "h" gives "-mh" and "m1" gives "-mm1". An empty string
// means that the run failed.
std::string CompressInProcess(const std::string& data, const std::string& letter,
                              const std::string& name) {
  FakePlatform fake;
  fake.AddFile("C:\\WORK\\" + name, data);
  fake.ChangeDirectory("C:\\WORK");
  const int code = RunFresh(fake, {"a", "-m" + letter, name, "ARCHIVE.SOL"});
  // The program's exit code for success is 1, not 0.
  if (code != 1) return std::string();
  return fake.FileBytes("C:\\WORK\\ARCHIVE.SOL");
}

// Goes down into subdirectories by calling itself. A directory without files leaves no trace in
// the result.
std::vector<Text> FilesBelow(const FakePlatform& fake, const Text& directory) {
  std::vector<Text> files;
  Text base = directory;
  if (base.empty() || base.back() != '\\') base += '\\';
  for (const Text& name : fake.List(directory)) {
    const Text path = base + name;
    if (fake.HasDirectory(path)) {
      for (const Text& below : FilesBelow(fake, path)) files.push_back(below);
    } else {
      files.push_back(path);
    }
  }
  // Sorting full paths differs from walking sorted names: "A.B" comes before "A\X", as '.' is less
  // than '\', although the directory "A" comes before "A.B".
  std::sort(files.begin(), files.end());
  return files;
}

ChildRun RunChild(const std::vector<std::string>& args, const ChildOptions& options) {
  return RunTogether({args}, {options}).front();
}

// args[i] runs with options[i], so `options` needs at least as many entries as `args`. The results
// keep that order, whichever child ends first.
std::vector<ChildRun> RunTogether(const std::vector<std::vector<std::string>>& args,
                                  const std::vector<ChildOptions>& options) {
  std::vector<Running> children(args.size());
  std::vector<bool> started(args.size(), false);
  const Clock::time_point begin = Clock::now();
  for (;;) {
    bool all = true;
    for (size_t i = 0; i < children.size(); ++i) {
      if (!started[i]) {
        // The delay counts from the start of this call. A child still waiting keeps the loop alive
        // through `all`.
        if (Clock::now() - begin < std::chrono::milliseconds(options[i].startAfterMs)) {
          all = false;
          continue;
        }
        children[i] = Start(args[i], options[i]);
        started[i] = true;
      }
      // Step stands on the left of && so that it runs for each started child. The other way round,
      // one unfinished child would leave the pipes of those after it unread.
      all = Step(children[i], options[i]) && all;
    }
    if (all) break;
    usleep(2000);
  }
  std::vector<ChildRun> results;
  for (Running& child : children) results.push_back(child.result);
  return results;
}

std::vector<std::string> HostTree(const std::string& directory) {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  std::error_code error;
  // The error_code forms do not throw: a directory that cannot be opened gives an empty list.
  for (auto it = fs::recursive_directory_iterator(directory, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    entries.push_back(fs::relative(it->path(), directory, error).generic_string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

FileFingerprint Fingerprint(const std::string& path) {
  FileFingerprint print;
  struct stat info {};
  // A missing file gives the default fingerprint, so two fingerprints of a missing file compare
  // equal.
  if (lstat(path.c_str(), &info) != 0) return print;
  print.mode = info.st_mode;
  // The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
  // 2000000005.
  print.mtimeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  print.bytes = bytes.str();
  return print;
}

bool HaveGnuTime() { return access(kGnuTime, X_OK) == 0; }

// Searches the bytes of the binary for the sanitizer's name. A binary that cannot be read counts
// as not sanitized.
bool BinaryIsSanitized() {
  std::ifstream in(KavsolBinary(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str().find("AddressSanitizer") != std::string::npos;
}

}  // namespace kavsol::test
