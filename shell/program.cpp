// The main program: start-up, the command line, the checks on the named files, exactly one
// command, the time line and the end of the run.
#include "shell/program.h"

#include <vector>

#include "archive/archive_operation.h"
#include "archive/crc.h"
#include "archive/method_commands.h"
#include "archive/store.h"
#include "fileio/file_errors.h"
#include "fileio/file_info.h"
#include "fileio/input_stream.h"
#include "fileio/paths.h"
#include "shell/clock_time.h"
#include "shell/command_line.h"
#include "shell/console.h"
#include "shell/early_exits.h"
#include "shell/file_lookup.h"
#include "shell/help_screen.h"
#include "shell/linux_options.h"
#include "shell/messages.h"
#include "shell/name_completion.h"
#include "shell/run_guards.h"

namespace kavsol {

Text StartDirectory;

namespace {

// Free working memory below which a run does not start at all.
constexpr int64_t kStartMemory = 35000;
constexpr int32_t kShellMemoryReserve = 20000;
// Smaller sources are always stored: no method gains anything on them.
constexpr int32_t kSmallestPackedSource = 100;

Text ReadStartDirectory() {
  Text directory = Host().CurrentDirectory(0);
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return UpcaseText(directory);
}

std::vector<Text> ReadArguments() {
  std::vector<Text> arguments;
  const int count = Host().ArgumentCount();
  for (int i = 1; i <= count; ++i) arguments.push_back(Host().Argument(i));
  return arguments;
}

// The file to read, found by its directory entry: name, attributes, time stamp and size.
FileInfo FileToRead(const Text& name, const DirEntry& entry) {
  FileInfo info;
  info.Name = FixDriveColon(name);
  info.Attr = entry.attr;
  info.Time = entry.time;
  info.Size = static_cast<int32_t>(entry.size);  // RefuseOversizedFile keeps it in range
  return info;
}

// Looks the file to read up; a missing one ends the run.
FileInfo FindFileToRead(const Text& name) {
  DirEntry entry;
  if (!LookUpFile(name, entry)) ExitFileNotFound(name);
  RefuseOversizedFile(name, entry);
  return FileToRead(name, entry);
}

// a and p: the overwrite question, the source, the method and the compressor.
void RunCompression(const CommandLine& line) {
  const Text sourceName = CompleteName(line.Source, StartDirectory);
  const Text archiveName = line.Archive.empty() ? DefaultArchiveName(sourceName)
                                                : CompleteName(line.Archive, StartDirectory);
  RefuseSourceAsArchive(sourceName, archiveName);

  DirEntry existing;
  const bool archiveThere = LookUpFile(archiveName, existing);
  if (archiveThere) RefuseDirectory(archiveName, existing);
  if (archiveThere &&
      AskBelowCursor(Message(kMsgFileMessage) + Quoted(archiveName) + " " +
                     Message(kMsgAlreadyExist)) == Answer::kQuit) {
    FinishRun();
  }

  const FileInfo source = FindFileToRead(sourceName);
  uint16_t methodCode = line.Method.MethodCode;
  if (source.Size < kSmallestPackedSource) methodCode = 1;
  Strength = line.Method.Settings;

  FileInfo archive;
  archive.Name = FixDriveColon(archiveName);
  archive.Attr = kAttrArchive;
  archive.Time = 0;  // the file layer leaves the time the system gives

  ReadClock(CommandClock);
  switch (methodCode) {
    case 1:
      StoreCompress(source, archive, line.RemoveSource);
      break;
    case 2:
      HuffCompress(source, archive, line.RemoveSource);
      break;
    case 8:
      ArithCompress(source, archive, line.RemoveSource);
      break;
    default:
      CompressLzbah(source, archive, line.RemoveSource, methodCode, line.Method.Analyse);
      break;
  }
}

// t, i, c, r, x and u: the file to read and its command.
void RunOnFile(const CommandLine& line) {
  const FileInfo file = FindFileToRead(CompleteName(line.Source, StartDirectory));
  ReadClock(CommandClock);
  switch (line.Command) {
    case 'C':
      ShowChecksum(file);
      break;
    case 'R':
      ShowRedundancy(file);
      break;
    case 'T':
      ArchiveOperation(file, StartDirectory, kModeTest);
      break;
    case 'I':
      ArchiveOperation(file, StartDirectory, kModeContents);
      break;
    default: {  // X and U
      const Text destination = CompleteDestination(line.Archive, StartDirectory);
      if (!DirExists(destination)) ExitPathNotFound(destination);
      ArchiveOperation(file, FixDriveColon(destination),
                       line.Command == 'U' ? kModeExtractRemove : kModeExtract);
      break;
    }
  }
}

void WriteTimeLine() {
  ClockTime elapsed;
  (void)ElapsedSince(elapsed, CommandClock);
  WriteText(Message(kMsgTime));
  int column = 1;
  int row = 1;
  Host().GetCursor(column, row);
  WriteClockTime(column, row, elapsed);
  NewLine();
}

}  // namespace

void RunProgram() {
  // Before the banner: tools that read the version take the first line for it.
  if (AsksForVersion(ReadArguments())) ShowVersionAndExit();
  SetCursorVisible(false);
  RussianTexts = false;
  MemoryReserve = kShellMemoryReserve;
  SelectLanguage();
  FillFileErrorTexts();
  ShowBanner();
  StartDirectory = ReadStartDirectory();
  ProgressStyle = kBarPercent;
  SetUpMemoryMessage();
  if (Host().FreeMemory() < kStartMemory) ExitNoMemory();
  FillMessageTable();

  const std::vector<Text> arguments = ReadArguments();
  if (AsksForHelp(arguments)) HelpScreen();
  const CommandLine line = ParseCommandLine(arguments);
  if (!line.Valid) ExitWrongFormat();
  if (line.Command == 'H') HelpScreen();
  if (line.Command == 'A' || line.Command == 'P') {
    RunCompression(line);
  } else {
    RunOnFile(line);
  }
  // Every command that ran ends here, also after a message of its own.
  WriteTimeLine();
  FinishRun();
}

}  // namespace kavsol
