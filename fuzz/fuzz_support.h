// Shared support of the fuzz targets: the whole program run in-process on the fake platform
// with every program-wide state reset, archives built around arbitrary data, and the checks
// every run on an archive must pass. A failed check aborts, which the fuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "tests/support/hand_built_archive.h"

namespace kavsol::fuzz {

// Prints what failed and aborts.
[[noreturn]] void Fail(const std::string& what, const std::string& detail = "");
#define KAVSOL_FUZZ_CHECK(condition, detail)                    \
  do {                                                          \
    if (!(condition)) ::kavsol::fuzz::Fail(#condition, detail); \
  } while (0)

// Everything a fresh process starts with: the streams, the language, the three codes (their
// previous lengths otherwise carry over), the shared counts, the strength, the clock.
void ResetEverything();

// Runs the program on `fake` with `arguments`; its exit code (-1 when it returned).
int RunOnFake(FakePlatform& fake, const std::vector<Text>& arguments);

// An archive of `method` around `data` with a valid header (see hand_built_archive.h), the
// stored name field FUZZ.DAT unless another is given.
inline std::string BuildArchive(uint16_t method, const std::string& data, uint32_t restoredCrc,
                                int32_t restoredSize, const std::string& nameField = "FUZZ.DAT") {
  return test::BuildArchive(method, data, restoredCrc, restoredSize, nameField);
}
using test::Register;

// What a run on an archive ended with.
struct ArchiveRun {
  std::string ending;    // "Ok", "Bad", or the one message about the archive ("" for i)
  std::string restored;  // the restored file's bytes ("" when there is none)
};

// Runs `command` ("t", "i", "x" or "u") on `archive` as C:\WORK\FUZZ.SOL (x and u into
// C:\WORK\OUT) and checks what every such run must hold to: exit code 1, one of the
// program's endings in the transcript, no file left open, nothing written but the archive's
// restored file inside C:\WORK\OUT, the archive unchanged unless u restored it.
ArchiveRun CheckArchiveRun(const std::string& archive, const std::string& command);

}  // namespace kavsol::fuzz
