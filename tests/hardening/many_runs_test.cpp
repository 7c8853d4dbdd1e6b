// Many runs of the real binary at once in one directory, the way users start them
// (`ls | xargs -P16 -n1 kavsol a`): every run does its work under a temporary name of its
// own, every file comes back byte for byte, and no temporary file is left.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kavsol::test {
namespace {

constexpr int kFiles = 100;
constexpr int kAtOnce = 16;

std::string FileName(int i) {
  return "f" + std::to_string(100 + i).substr(1) + ".dat";
}

// Sizes from nothing to a megabyte, the small ones stored, with text, noise and runs.
std::string Contents(int i) {
  static const int kSizes[] = {0, 1, 99, 100, 101, 65000, 65001, 1000000};
  const size_t size = i < 8 ? static_cast<size_t>(kSizes[i])
                            : static_cast<size_t>((static_cast<int64_t>(i) * i * 104729) % 1000001);
  std::string data;
  data.reserve(size);
  uint32_t state = 2463534242u + static_cast<uint32_t>(i);
  while (data.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    switch (i % 3) {
      case 0:
        data += "line " + std::to_string(state % 997) + " of file " + std::to_string(i) + "\n";
        break;
      case 1:
        data.push_back(static_cast<char>(state >> 24));
        break;
      default:
        data.append(1 + state % 40, static_cast<char>('a' + state % 26));
        break;
    }
  }
  data.resize(size);
  return data;
}

// Runs `kavsol COMMAND FILE [DESTINATION]` for every file matching `pattern` in `dir`,
// sixteen at once through xargs; each run's transcript goes to LOGS/FILE.log.
void RunAll(const std::string& dir, const std::string& command, const std::string& pattern,
            const std::string& destination, const std::string& logs) {
  const std::string script =
      "cd \"$1\" && ls " + pattern + " | xargs -P" + std::to_string(kAtOnce) +
      " -I{} sh -c ': | \"$0\" " + command + " \"$1\" " + destination +
      " >\"$2/$1.log\" 2>&1' \"$0\" {} \"$2\"";
  RunOptions options;
  options.timeoutMs = 300000;
  const RunResult run =
      RunCommand({"sh", "-c", script, KavsolBinary(), dir, logs}, options);
  ASSERT_FALSE(run.timedOut) << command;
  // xargs ends with 123 when a command ends with 1 to 125, and every run that did its work
  // ends with 1; anything else means xargs itself failed or a run was killed.
  ASSERT_TRUE(run.exitCode == 123 || run.exitCode == 0) << command << ": " << run.exitCode
                                                        << "\n" << run.err;
}

// Every transcript shows a run that did its work to the end.
void ExpectEveryRunDone(const std::string& logs, const std::string& command) {
  int done = 0;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) {
    const std::string log = ReadFileBytes(entry.path().string());
    const bool ok = log.find("Error") == std::string::npos &&
                    log.find("Message:") == std::string::npos &&
                    log.find("Time: ") != std::string::npos;
    EXPECT_TRUE(ok) << command << " " << entry.path().filename().string() << ":\n" << log;
    done += ok ? 1 : 0;
  }
  EXPECT_EQ(done, kFiles) << command;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

void ExpectNoTemporaryFile(const std::string& dir) {
  for (const std::string& name : Entries(dir)) {
    EXPECT_NE(name.rfind("kavp$$$.", 0), 0u) << dir << ": a temporary file was left: " << name;
  }
}

// Exactly the files of `names`, each holding its own contents.
void ExpectFiles(const std::string& dir, const std::vector<std::string>& names) {
  EXPECT_EQ(Entries(dir).size(), names.size()) << dir;
  int same = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = dir + "/" + FileName(i);
    const bool identical = PathExists(path) && ReadFileBytes(path) == Contents(i);
    EXPECT_TRUE(identical) << path;
    same += identical ? 1 : 0;
  }
  EXPECT_EQ(same, kFiles) << dir;
}

std::vector<std::string> Names(const std::string& extension) {
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back(FileName(i).substr(0, 4) + extension);
  }
  return names;
}

void WriteSources(const std::string& dir) {
  std::filesystem::create_directories(dir);
  for (int i = 0; i < kFiles; ++i) WriteFileBytes(dir + "/" + FileName(i), Contents(i));
}

std::string Fresh(const TempDir& root, const std::string& name) {
  const std::string path = root.Path(name);
  std::filesystem::create_directories(path);
  return path;
}

TEST(ManyRunsInOneDirectory, SixteenAtOnceAddAndExtractAHundredFiles) {
  TempDir root;
  const std::string work = root.Path("work");
  WriteSources(work);
  RunAll(work, "a", "*.dat", "", Fresh(root, "logs-a"));
  ExpectEveryRunDone(root.Path("logs-a"), "a");
  ExpectNoTemporaryFile(work);
  ASSERT_EQ(Entries(work).size(), 2u * kFiles);

  const std::string out = Fresh(root, "out");
  RunAll(work, "x", "*.sol", "\"" + out + "\"", Fresh(root, "logs-x"));
  ExpectEveryRunDone(root.Path("logs-x"), "x");
  ExpectNoTemporaryFile(out);
  ExpectFiles(out, Names(".dat"));
}

TEST(ManyRunsInOneDirectory, SixteenAtOncePackAndUnpackAHundredFiles) {
  TempDir root;
  const std::string work = root.Path("work");
  WriteSources(work);
  RunAll(work, "p", "*.dat", "", Fresh(root, "logs-p"));
  ExpectEveryRunDone(root.Path("logs-p"), "p");
  ExpectNoTemporaryFile(work);
  EXPECT_EQ(Entries(work).size(), static_cast<size_t>(kFiles)) << "p leaves the archives alone";

  RunAll(work, "u", "*.sol", "", Fresh(root, "logs-u"));
  ExpectEveryRunDone(root.Path("logs-u"), "u");
  ExpectNoTemporaryFile(work);
  ExpectFiles(work, Names(".dat"));
}

}  // namespace
}  // namespace kavsol::test
