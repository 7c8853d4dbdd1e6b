// Fuzz target: arbitrary bytes compressed with the method the first byte picks, then tested
// and restored; both runs must end well and restore the bytes exactly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kLetters[] = {"s", "h", "a", "f", "n", "b", "m", "m1", "m2", "m3", "m4"};
  const std::string letter = kLetters[data[0] % 11];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  kavsol::FakePlatform fake;
  fake.AddFile("C:\\WORK\\FUZZ.DAT", bytes);
  fake.ChangeDirectory("C:\\WORK");
  const int code = kavsol::fuzz::RunOnFake(fake, {"a", "-m" + letter, "fuzz.dat", "fuzz.sol"});
  KAVSOL_FUZZ_CHECK(code == 1, "a -m" + letter + " ended with " + std::to_string(code) + "\n" +
                                   fake.Transcript());
  KAVSOL_FUZZ_CHECK(fake.Transcript().find("Error") == std::string::npos, fake.Transcript());
  KAVSOL_FUZZ_CHECK(fake.OpenHandleCount() == 0, "a -m" + letter);
  const std::string archive = fake.FileBytes("C:\\WORK\\FUZZ.SOL");

  const kavsol::fuzz::ArchiveRun tested = kavsol::fuzz::CheckArchiveRun(archive, "t");
  KAVSOL_FUZZ_CHECK(tested.ending == "Ok", "t after a -m" + letter + ": " + tested.ending);
  const kavsol::fuzz::ArchiveRun restored = kavsol::fuzz::CheckArchiveRun(archive, "x");
  KAVSOL_FUZZ_CHECK(restored.ending == "Ok", "x after a -m" + letter + ": " + restored.ending);
  KAVSOL_FUZZ_CHECK(restored.restored == bytes, "a -m" + letter + " did not restore the bytes");
  return 0;
}
