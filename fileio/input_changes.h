// Telling whether the input is still the file that was opened: its identity, its name, and
// for two-pass compressors whether both passes read the same bytes.
#pragma once

#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

// Notes what the open input is like now (after opening it, and after each change this run
// makes to it itself).
void NoteInputIdentity();
// True when the open input differs from what was noted (size, modification or change time).
bool InputChangedSinceNoted();
// True when the input's name no longer leads to the file that was read, or that file has
// changed since it was last noted (another process wrote it, or renamed a file over it).
bool InputNameMoved();

// The second pass of a two-pass compressor: switches the stream's own checksum off (it
// keeps the first pass's value) and checksums the second pass on the side.
void BeginSecondPass();
// True unless a second pass was made and read other bytes than the first.
bool SecondPassMatches();

// At the end of a compression: true when the source was read whole (as many bytes as its
// size) and did not change meanwhile.
bool SourceReadUnchanged(const FileInfo& source);

// Stops the run for a source that changed while it was read: the source stays, the
// archive is not put in place, and the run says why.
[[noreturn]] void StopForChangedSource();

}  // namespace kavsol
