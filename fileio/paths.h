// Path operations of the file layer: splitting, completing, walking and creating directories,
// the read-only bit, and the drive status check with its problem texts.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kavsol {

enum PathPartKind : int {
  kNameAndExtension = 0,
  kName = 1,
  kExtension = 2,
  kDirectory = 3,
  kDirectoryAndName = 4,
  kDriveRoot = 5,
};

// Name and extension parts keep their whole length for file access; the cut to 8 and a
// full stop with 3 is only made for the header's Name field (ShortNameField).
Text PathPart(const Text& path, int part);
// Name and extension cut to 8.3, as the header stores them.
Text ShortName(const Text& path);
Text FixDriveColon(const Text& path);
int ChangeDir(const Text& path);
bool FileExists(const Text& path);
bool DirExists(const Text& path);
void MakeDirs(const Text& path);
// Completes `name` with the current directory when it has no drive, makes sure its
// directory exists; true when the file already existed.
bool PrepareName(Text& name);
int ClearReadOnly(const Text& name, uint8_t attr);
// True when the drive (1 = A) reports no problem; otherwise false with the problem text.
// With `file`, an open file written on that drive, the file system that holds the file is
// the one asked.
bool CheckDrive(int drive, Text& problem, int file = kNoHandle);

}  // namespace kavsol
