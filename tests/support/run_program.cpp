// Test support: runs programs with bounded time on pipes or inside a pseudo-terminal.
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>

namespace kavsol::test {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
  for (const char* name : {"HOME", "TZ", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  for (const std::string& assignment : extra) {
    const std::string name = assignment.substr(0, assignment.find('='));
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    env.push_back(assignment);
  }
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Everything a child needs to start, made before the fork. A test may run children from
// several threads at once (the golden test runs eight), and after a fork the child holds
// only the forking thread: had another thread the allocator's lock at that moment, a child
// that allocates would wait for it for ever, and so would the test on its pipes. The child
// therefore calls nothing that allocates or locks between fork and exec.
struct ChildExec {
  ChildExec(std::vector<std::string> argvIn, std::vector<std::string> envIn, std::string cwdIn)
      : argv(std::move(argvIn)), env(std::move(envIn)), cwd(std::move(cwdIn)),
        args(Pointers(argv)), envp(Pointers(env)) {}
  ChildExec(const ChildExec&) = delete;
  ChildExec& operator=(const ChildExec&) = delete;

  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string cwd;
  std::vector<char*> args;  // into argv and env: the strings must not move
  std::vector<char*> envp;
};

// In the child: never returns.
[[noreturn]] void ExecChild(const ChildExec& exec) {
  if (!exec.cwd.empty() && chdir(exec.cwd.c_str()) != 0) _exit(126);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  execvpe(exec.args[0], exec.args.data(), exec.envp.data());
  _exit(127);
}

void Decode(int status, int& exitCode, int& signal) {
  if (WIFEXITED(status)) {
    exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    signal = WTERMSIG(status);
  }
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::string KavsolBinary() { return KAVSOL_BIN; }

RunResult Run(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv = {KavsolBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, options);
}

std::vector<std::string> TracedEnvironment() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
  return {"ASAN_OPTIONS=" + options + "detect_leaks=0"};
}

void IgnoreBrokenPipes() {
  // The disposition belongs to the whole process, and tests run commands from several
  // threads at once, so it is set once and never put back: a thread restoring it would let
  // the signal end another thread's write.
  static const bool ignoring = [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGPIPE, &ignore, nullptr) == 0;
  }();
  (void)ignoring;
}

RunResult RunCommand(const std::vector<std::string>& command, const RunOptions& options) {
  // A child that ends before reading all its input closes the pipe under the input still
  // being written: that write fails (and the rest of the input is dropped) instead of the
  // signal ending the test. Children get the default again before their exec.
  IgnoreBrokenPipes();
  RunResult result;
  std::vector<std::string> argv = options.prefix;
  argv.insert(argv.end(), command.begin(), command.end());
  const ChildExec exec(std::move(argv), ChildEnvironment(options.env), options.cwd);

  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = "pipe failed";
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (options.closeInput) {
      close(STDIN_FILENO);
    } else if (options.inputFromDevNull) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
    } else {
      dup2(inPipe[0], STDIN_FILENO);
    }
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    ExecChild(exec);
  }
  setpgid(pid, pid);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  int inFd = inPipe[1];
  size_t inputSent = 0;
  if (options.closeInput || options.inputFromDevNull || options.input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int outFd = outPipe[0];
  int errFd = errPipe[0];
  const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
  const auto signalAt = Clock::now() + std::chrono::milliseconds(options.signalAfterMs);
  bool signalSent = options.signalAfterMs < 0;
  while (outFd >= 0 || errFd >= 0) {
    if (!signalSent && Clock::now() >= signalAt) {
      kill(pid, options.signal);
      signalSent = true;
    }
    pollfd fds[3];
    int count = 0;
    int outIndex = -1, errIndex = -1, inIndex = -1;
    if (outFd >= 0) { outIndex = count; fds[count++] = {outFd, POLLIN, 0}; }
    if (errFd >= 0) { errIndex = count; fds[count++] = {errFd, POLLIN, 0}; }
    if (inFd >= 0) { inIndex = count; fds[count++] = {inFd, POLLOUT, 0}; }
    int left = MillisecondsLeft(deadline);
    if (left == 0) {
      result.timedOut = true;
      break;
    }
    if (!signalSent) left = std::min(left, std::max(1, MillisecondsLeft(signalAt)));
    const int ready = poll(fds, static_cast<nfds_t>(count), left);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[65536];
    for (int i : {outIndex, errIndex}) {
      if (i < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = i == outIndex ? result.out : result.err;
      if (got > 0) {
        sink.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        (i == outIndex ? outFd : errFd) = -1;
      }
    }
    if (inIndex >= 0 && fds[inIndex].revents != 0) {
      const ssize_t put = (fds[inIndex].revents & POLLOUT) != 0
                              ? write(inFd, options.input.data() + inputSent, options.input.size() - inputSent)
                              : -1;
      if (put > 0) inputSent += static_cast<size_t>(put);
      if (put < 0 && errno == EAGAIN) continue;
      if (put < 0 || inputSent == options.input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  if (result.timedOut) kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!result.timedOut) Decode(status, result.exitCode, result.signal);
  return result;
}

TerminalResult RunInTerminal(const std::vector<std::string>& args, const TerminalOptions& options) {
  TerminalResult result;
  std::vector<std::string> argv = options.prefix;
  argv.push_back(KavsolBinary());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> extra = {"TERM=xterm"};
  extra.insert(extra.end(), options.env.begin(), options.env.end());
  const ChildExec exec(std::move(argv), ChildEnvironment(extra), options.cwd);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) ExecChild(exec);

  const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
  size_t step = 0;
  size_t searchFrom = 0;
  bool childDone = false;
  int status = 0;
  for (;;) {
    // Type the keys of every step whose text has come.
    while (step < options.steps.size()) {
      const TerminalStep& next = options.steps[step];
      size_t found = searchFrom;
      if (!next.waitFor.empty()) {
        const size_t at = result.output.find(next.waitFor, searchFrom);
        if (at == std::string::npos) break;
        found = at + next.waitFor.size();
      }
      if (next.until && !next.until()) break;
      searchFrom = found;
      if (next.delayMs > 0) usleep(static_cast<useconds_t>(next.delayMs) * 1000);
      if (!next.keys.empty()) (void)!write(master, next.keys.data(), next.keys.size());
      ++step;
    }
    const int left = MillisecondsLeft(deadline);
    if (left == 0) {
      result.timedOut = true;
      break;
    }
    pollfd fd = {master, POLLIN, 0};
    const int ready = poll(&fd, 1, left < 50 ? left : 50);
    if (ready > 0) {
      char buffer[65536];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        result.output.append(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // EIO: the child's side is closed; whatever it wrote has been read.
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      childDone = true;
      // Read what is still buffered.
      for (;;) {
        pollfd rest = {master, POLLIN, 0};
        if (poll(&rest, 1, 0) <= 0) break;
        char buffer[65536];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        result.output.append(buffer, static_cast<size_t>(got));
      }
      break;
    }
    if (ready > 0) usleep(1000);  // hang-up seen, the child is on its way out
  }
  termios modes{};
  if (tcgetattr(master, &modes) == 0) {
    result.canonical = (modes.c_lflag & ICANON) != 0;
    result.echo = (modes.c_lflag & ECHO) != 0;
  }
  if (!childDone) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(master);
  result.stepTimedOut = step < options.steps.size();
  if (!result.timedOut) Decode(status, result.exitCode, result.signal);
  return result;
}

}  // namespace kavsol::test
