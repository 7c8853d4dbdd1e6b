// Giving disk space back during p and u: the part of the input already read is cut off the
// front of the input file, so that the output can grow into the space it held.
#pragma once

#include <cstdint>

namespace kavsol {

// Bytes kept in front of the current buffer, so that the readers may still step back that far.
inline constexpr int32_t kShrinkMargin = 2000;

// Cuts what precedes the input's current buffer, less the margin, off the input file and
// moves the file position and Cut so that reading goes on unchanged. Does nothing for an
// input that may not be shortened, when too little precedes the buffer, or when no work
// buffer can be had.
void ShrinkInput();

// Removes `count` bytes at offset `pos` of an open file, moving every byte that follows down
// by `count` and cutting the file at its new size. False, with the file untouched, when no
// work buffer can be had. The file operations are unguarded: a failure ends the run with a
// run-time error.
bool DeleteRange(int file, int64_t pos, int64_t count);

}  // namespace kavsol
