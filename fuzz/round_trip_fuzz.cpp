// Fuzz target: arbitrary bytes compressed with the method the first byte picks, then
// restored; the archive must restore the bytes exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/library_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kLetters[] = {"S", "H", "A", "F", "N", "B", "M", "M1", "M2", "M3", "M4"};
  // The modulus must equal the number of entries in kLetters, or some letters are never picked or
  // the index runs past the table. A first byte of 13 gives 13 % 11 = 2, the letter A.
  const std::string letter = kLetters[data[0] % 11];
  kavsol::MethodChoice choice;
  KAVSOL_FUZZ_CHECK(kavsol::ChooseMethod(letter, choice), letter);
  kavsol::StoredFile file;
  file.Name = "FUZZ.DAT";
  kavsol::CoderEvents events;
  std::vector<uint8_t> archive;
  // The picking byte is not part of the file, so a one-byte input round-trips an empty file.
  const kavsol::CoderResult packed =
      kavsol::CompressArchive(data + 1, size - 1, choice, file, events, archive);
  KAVSOL_FUZZ_CHECK(packed == kavsol::CoderResult::kOk, "-m" + letter + " failed");
  kavsol::HeaderFields header;
  std::vector<uint8_t> restored;
  // The shared context still holds memory from earlier runs, perhaps of another method, so
  // leftovers that influence decoding can show up here too.
  const kavsol::CoderResult result =
      kavsol::RestoreArchive(kavsol::fuzz::SharedContext(), archive.data(), archive.size(), events,
                             header, restored);
  KAVSOL_FUZZ_CHECK(result == kavsol::CoderResult::kOk, "-m" + letter + " did not restore");
  // The size comparison comes first because std::equal reads as many bytes from data + 1 as were
  // restored, which a longer result would carry past the input.
  KAVSOL_FUZZ_CHECK(restored.size() == size - 1 &&
                        std::equal(restored.begin(), restored.end(), data + 1),
                    "-m" + letter + " restored other bytes");
  return 0;
}
