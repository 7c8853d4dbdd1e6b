// FAT attribute bits of host entries, and the host permissions the read-only bit sets.
#include "platform/host_attributes.h"

#include <sys/stat.h>

#include "platform/platform.h"

namespace kavsol {

uint8_t HostAttributes(mode_t mode, std::string_view hostName) {
  uint8_t attr = S_ISDIR(mode) ? kAttrDirectory : kAttrArchive;
  if ((mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  // The empty test must come first: indexing an empty view is undefined.
  if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..") {
    attr |= kAttrHidden;
  }
  return attr;
}

mode_t ModeForAttributes(mode_t mode, uint8_t attr) {
  // Drops the file-type bits but keeps setuid, setgid and sticky: 0100664 becomes 0664, and
  // read-only then gives 0444.
  const mode_t permissions = mode & 07777;
  if ((attr & kAttrReadOnly) != 0) return permissions & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  // Group and other write bits stay lost: 0444 becomes 0644, not 0664.
  return permissions | S_IWUSR;
}

bool AttributesMatch(uint8_t attr, uint8_t attrMask) {
  const uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory);
  // A hidden directory (0x12) against mask 0x02 leaves 0x10, so it is skipped.
  return (special & ~attrMask) == 0;
}

}  // namespace kavsol
