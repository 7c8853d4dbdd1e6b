// Test support: running the whole program, or one of its routines, on the fake platform.
//
// Usage:
//   kavsol::FakePlatform fake;
//   fake.AddFile("C:\\WORK\\A.TXT", "hello");
//   fake.ChangeDirectory("C:\\WORK");
//   const int code = kavsol::test::RunOnFake(fake, {"a", "-ms", "a.txt"});
//   EXPECT_EQ(code, 1);  EXPECT_NE(fake.Transcript().find("100%"), std::string::npos);
//
// The program ends through Host().Exit, which the fake turns into ProgramExit. The program's
// singletons are put back to their state at start before every run.
#pragma once

#include <string>
#include <vector>

#include "fileio/file_errors.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "fileio/source_shrinking.h"
#include "platform/fake_platform.h"
#include "shell/clock_time.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/method_letters.h"
#include "shell/program.h"

namespace kavsol::test {

// Every program-wide value as a fresh process has it.
inline void ResetProgramState() {
  Input = InputFile{};
  Output = OutputFile{};
  ErrorReported = false;
  MemoryReserve = 300000;
  RussianTexts = false;
  ProgressStyle = kBarPercent;
  Strength = LzbahStrength{};
  CommandClock = ClockTime{};
  StartDirectory.clear();
  ShrinkInputHook = &ShrinkInput;
}

// Runs the program with `arguments` (DOS form); the exit code, or -1 if it returned.
inline int RunOnFake(FakePlatform& fake, const std::vector<Text>& arguments) {
  ResetProgramState();
  fake.arguments = arguments;
  ScopedHost host(fake);
  try {
    RunProgram();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

// Runs `body` with the fake as host; the exit code it ended with, or -1 when it returned.
template <typename Body>
int CallOnFake(FakePlatform& fake, Body body) {
  ScopedHost host(fake);
  try {
    body();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

}  // namespace kavsol::test
