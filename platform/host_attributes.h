// FAT attribute bits of host entries, and the host permissions the read-only bit sets.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace kavsol {

// 0x20 for a file, 0x10 for a directory, 0x01 when the owner may not write, 0x02 when the
// name begins with '.' (except the "." and ".." entries). The system bit is never set.
uint8_t HostAttributes(mode_t mode, std::string_view hostName);

// The permissions after setting the attributes `attr`: read-only clears every write bit, no
// read-only gives the owner's write bit back. Hidden, system and archive have no effect.
mode_t ModeForAttributes(mode_t mode, uint8_t attr);

// Whether a directory search with `attrMask` finds an entry with `attr`. Read-only and
// archive never keep an entry from being found; hidden, system, volume and directory
// entries are found only when the mask asks for them.
bool AttributesMatch(uint8_t attr, uint8_t attrMask);

}  // namespace kavsol
