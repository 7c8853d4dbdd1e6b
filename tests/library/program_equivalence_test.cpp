// The library and the program make the same archives: for every input and method letter,
// kavsol_compress gives byte for byte the archive the real binary writes (with the time
// stamp and attributes that binary stored), and kavsol_restore gives the input back from
// the binary's archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kavsol/kavsol.h"
#include "library_inputs.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

uint32_t Field(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  }
  return value;
}

std::string Compress(const std::string& data, const std::string& method, uint32_t time,
                     uint8_t attributes) {
  void* archive = nullptr;
  size_t size = 0;
  const kavsol_result result = kavsol_compress(data.data(), data.size(), method.c_str(),
                                               "DATA.BIN", time, attributes, &archive, &size);
  EXPECT_EQ(result, KAVSOL_OK) << kavsol_result_text(result);
  std::string bytes(static_cast<const char*>(archive), size);
  kavsol_free(archive);
  return bytes;
}

TEST(LibraryAndProgram, EveryInputAndMethodGiveTheProgramsArchive) {
  for (const LibraryInput& input : LibraryInputs()) {
    for (const std::string& method : MethodLetters()) {
      SCOPED_TRACE(input.name + " -m" + method);
      TempDir dir;
      WriteFileBytes(dir.Path("data.bin"), input.bytes);
      RunOptions options;
      options.cwd = dir.path();
      options.inputFromDevNull = true;
      const RunResult packed = test::Run({"a", "-m" + method, "data.bin", "data.sol"}, options);
      ASSERT_EQ(packed.exitCode, 1) << packed.out << packed.err;
      const std::string program = ReadFileBytes(dir.Path("data.sol"));
      ASSERT_GE(program.size(), 43u);
      const uint32_t time = Field(program, 26, 4);
      const auto attributes = static_cast<uint8_t>(program[30]);
      EXPECT_TRUE(Compress(input.bytes, method, time, attributes) == program);

      void* data = nullptr;
      size_t size = 0;
      kavsol_header header{};
      ASSERT_EQ(kavsol_restore(program.data(), program.size(), &header, &data, &size), KAVSOL_OK);
      EXPECT_TRUE(std::string(static_cast<const char*>(data), size) == input.bytes);
      EXPECT_EQ(std::string(header.name), "DATA.BIN    ");
      EXPECT_EQ(header.size, static_cast<int32_t>(input.bytes.size()));
      kavsol_free(data);
    }
  }
}

}  // namespace
}  // namespace kavsol::test
