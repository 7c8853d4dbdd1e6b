// The program's one buffered writer: temporary name, drive and free-space checks before every
// block, checksum, pass-through of the input's buffer, and putting the finished file in place.
#pragma once

#include <cstdint>
#include <memory>

#include "core/output_stream.h"
#include "fileio/file_info.h"
#include "platform/platform.h"

namespace kavsol {

inline const Text TempFileName = "KAVP$$$.$$$";
// Runs that share a directory each need a temporary file of their own: when a live run
// holds TempFileName, the next of KAVP$$$.$01 ... KAVP$$$.$99 is taken.
inline constexpr int kTemporaryNames = 100;
// TempFileName for 0, its alternates for 1 to 99.
Text TemporaryFileName(int number);

// The file the stream writes (Sink is the file's writer while it is open).
struct OutputFile : OutputStream {
  FileInfo Info;          // the destination and the Attr and Time it is to get
  Text ActualName;        // the file actually written (the temporary file, or Info.Name)
  int File = kNoHandle;
  uint32_t Permissions = kNoPermissions;  // the input's, for the finished file
  bool UseTemp = false;
  bool ClosedAfterError = false;
  bool Stopping = false;  // the run stops before the output is complete
  // The restored data failed a check: they never take the place of a file of that name.
  bool Damaged = false;
  int64_t Written = 0;    // bytes given to the flushes
  int64_t Expected = -1;  // the size a restored file is to have; -1 when not known
  bool Finished = true;
};

extern OutputFile Output;

void CreateOutput(const FileInfo& info, bool useTemp, bool passThrough, bool crcOn);
inline void Flush() { Flush(Output); }
int32_t OutputFileSize();
void WriteAt(int32_t offset, const uint8_t* bytes, uint32_t length);
void CloseOutput(bool report);

// The size the next CreateOutput's file is to have (a restored file's, from its header):
// bytes beyond it are counted in Written but never written.
void ExpectOutputSize(int64_t bytes);

// No output grows past what the program itself can open again.
inline constexpr int64_t kLargestOutput = 2147483647;

// The report for an output that would pass kLargestOutput: "Error: File "NAME" would pass ...".
Text TooLargeText(const Text& name);

// Ends a run whose output cannot be finished: closes the output and deletes it, except when
// the input has been cut (the output then holds the only copy of the cut bytes: it stays
// under its temporary name, and a line says where), and stops through FinishRun.
[[noreturn]] void AbandonOutputAndStop();

inline void WriteByte(uint8_t b) { WriteByte(Output, b); }

// Called by Flush when the output's drive has too little space for the block and the input
// may give some back (set by the source shortening; null means nothing can be given back).
extern void (*ShrinkInputHook)();

}  // namespace kavsol
