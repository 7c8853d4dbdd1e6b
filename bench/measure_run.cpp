// measure_run OUTPUT COMMAND [ARGS...]
//
// Runs one command the way the benchmark wants it timed: standard input from /dev/null,
// standard output into OUTPUT (created or truncated), standard error to /dev/null. Prints the
// wall time from just before the spawn to just after the child is reaped, in microseconds,
// and the child's peak resident memory in KB (what the kernel reports for the reaped child,
// as /usr/bin/time does), separated by a tab. The command's own exit code does not matter.
//
// Timing inside one small process, rather than with a shell's clock around /usr/bin/time,
// leaves out the start of the time program and of the shell's own fork, about a millisecond
// or two on a virtual machine: the same for every command, so it would only pull every ratio
// of two short runs towards 1.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure_run OUTPUT COMMAND [ARGS...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[2], &actions, nullptr, argv + 2, environ);
  if (failed != 0) {
    std::fprintf(stderr, "measure_run: cannot run %s: %s\n", argv[2], std::strerror(failed));
    return 1;
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "measure_run: wait4: %s\n", std::strerror(errno));
      return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  posix_spawn_file_actions_destroy(&actions);

  const long long micros = (static_cast<long long>(end.tv_sec) - start.tv_sec) * 1000000LL +
                           (end.tv_nsec - start.tv_nsec) / 1000;
  std::printf("%lld\t%ld\n", micros, usage.ru_maxrss);
  return 0;
}
