// The i command's contents listing: one framed, coloured row for the stored file and a line
// naming the version and the method that made the archive.
#pragma once

#include <cstdint>

#include "fileio/file_info.h"

namespace kavsol {

// `stored` as the header gives it: Name with its 12 characters (padding included), Size,
// Time and Attr. Nothing is refused here: an unknown method is listed by that word.
void ListContents(const FileInfo& stored, int32_t packedSize, uint32_t internalCrc,
                  uint16_t version, uint16_t method);

// The method's name in the listing ("STORE" ... "ARI", otherwise "UNKNOWN").
Text MethodName(uint16_t method);

}  // namespace kavsol
