// Shared support of the fuzz targets: fresh in-process runs and the checks of a run.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "archive/archive_header.h"
#include "archive/crc.h"
#include "entropy/huffman_code.h"
#include "entropy/redundancy.h"
#include "fileio/file_errors.h"
#include "fileio/input_stream.h"
#include "fileio/output_stream.h"
#include "fileio/source_shrinking.h"
#include "lzbah/lzbah_encoder.h"
#include "shell/clock_time.h"
#include "shell/console.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "tests/support/program_on_fake.h"

namespace kavsol::fuzz {

namespace {

constexpr char kArchivePath[] = "C:\\WORK\\FUZZ.SOL";
constexpr char kOutDirectory[] = "C:\\WORK\\OUT\\";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The one ending a run on an archive shows: a result line ("Ok", or "Bad" with its checksum
// message) or one message about the archive. Empty when there is none or more than one.
std::string Ending(const std::string& transcript) {
  std::vector<std::string> endings;
  bool bad = false;
  bool crcMessage = false;
  for (const std::string& line : Lines(transcript)) {
    if (EndsWith(line, ": Ok")) endings.push_back("Ok");
    if (EndsWith(line, ": Bad")) bad = true;
    if (line == "Message: Incorrect external CRC (archive is damaged)." ||
        line == "Message: KAVSOL internal error ! Please inform the author.") {
      crcMessage = true;
      endings.push_back("Bad");
    }
    if (StartsWith(line, "Message: Archive size error in ") ||
        StartsWith(line, "Message: Archive header is damaged in file ") ||
        (StartsWith(line, "Error: File ") &&
         line.find("has wrong archive ID.") != std::string::npos) ||
        line == "Error: Archive format is not supported in current version.") {
      endings.push_back(line);
    }
  }
  if (bad != crcMessage || endings.size() != 1) return std::string();
  return endings.front();
}

// The stored name as the restored file takes it (upper-cased): the Name field without its
// blanks and without anything up to its last separator.
std::string StoredName(const std::string& archive) {
  if (archive.size() < kHeaderSize) return std::string();
  std::string field = archive.substr(31, 12);
  while (!field.empty() && field.back() == ' ') field.pop_back();
  const size_t separator = field.find_last_of("\\/:");
  if (separator != std::string::npos) field.erase(0, separator + 1);
  return UpcaseText(field);
}

}  // namespace

void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "\nfuzz check failed: %s\n%s\n", what.c_str(), detail.c_str());
  std::abort();
}

void ResetEverything() { test::ResetProgramState(); }

int RunOnFake(FakePlatform& fake, const std::vector<Text>& arguments) {
  return test::RunOnFake(fake, arguments);
}

ArchiveRun CheckArchiveRun(const std::string& archive, const std::string& command) {
  FakePlatform fake;
  fake.AddFile(kArchivePath, archive);
  fake.AddDirectory("C:\\WORK\\OUT");
  fake.ChangeDirectory("C:\\WORK");
  std::vector<Text> arguments = {command, "fuzz.sol"};
  if (command == "x" || command == "u") arguments.push_back("out");
  const int code = RunOnFake(fake, arguments);
  const std::string& transcript = fake.Transcript();

  KAVSOL_FUZZ_CHECK(code == 1, command + " ended with " + std::to_string(code) + "\n" + transcript);
  KAVSOL_FUZZ_CHECK(fake.OpenHandleCount() == 0, command + "\n" + transcript);
  std::string ending;
  if (command != "i") {
    ending = Ending(transcript);
    KAVSOL_FUZZ_CHECK(!ending.empty(), command + ": no single ending\n" + transcript);
  }

  // What is on the disk: the archive (unless u restored it) and at most one restored file,
  // inside the destination and without the temporary name.
  std::string restored;
  bool archiveThere = false;
  std::vector<Text> pending = {"C:\\"};
  while (!pending.empty()) {
    const Text directory = pending.back();
    pending.pop_back();
    for (const Text& name : fake.List(directory)) {
      const Text path = directory + name;
      if (fake.HasDirectory(path)) {
        pending.push_back(path + "\\");
        continue;
      }
      const Text upper = UpcaseText(path);
      if (upper == kArchivePath) {
        archiveThere = true;
        continue;
      }
      const bool inOut = upper.compare(0, sizeof kOutDirectory - 1, kOutDirectory) == 0 &&
                         upper.find('\\', sizeof kOutDirectory - 1) == std::string::npos;
      // The temporary name may be there only as the restored file's own name.
      const bool temporaryName = upper == std::string(kOutDirectory) + "KAVP$$$.$$$";
      KAVSOL_FUZZ_CHECK(command != "t" && command != "i" && inOut && restored.empty() &&
                            (!temporaryName || StoredName(archive) == "KAVP$$$.$$$"),
                        command + " left " + path + "\n" + transcript);
      restored = fake.FileBytes(path);
    }
  }
  const bool removed = command == "u" && ending == "Ok";
  KAVSOL_FUZZ_CHECK(archiveThere != removed,
                    command + ": the archive is wrongly kept or gone\n" + transcript);
  if (archiveThere) {
    KAVSOL_FUZZ_CHECK(fake.FileBytes(kArchivePath) == archive, command + ": the archive changed");
  }
  return {ending, restored};
}

}  // namespace kavsol::fuzz
