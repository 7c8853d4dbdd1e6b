// Whole archives in memory: compressing bytes into an archive and restoring an archive into
// its bytes, with every check the program makes, on objects of the call alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/method_choice.h"
#include "api/restoration_context.h"
#include "core/archive_header.h"
#include "core/byte_sink.h"
#include "core/coder_events.h"
#include "core/coder_result.h"

namespace kavsol {

// The file an archive describes, as its header stores it.
struct StoredFile {
  std::string Name;    // stored as its first 8 characters and an extension of up to 4
  uint32_t Time = 0;   // packed FAT date (high 16 bits) and time (low 16 bits)
  uint8_t Attr = 0x20;  // FAT attribute bits
};

// Sources shorter than this are stored whatever the method asked for, as the program does.
inline constexpr size_t kSmallestPackedSource = 100;

// The name as the header's Name field holds it: what follows the last '\', '/' or ':', its
// name part cut to 8 characters and its extension (from the first full stop) to 4,
// blank-padded to 12.
std::string NameFieldFor(const std::string& name);

// Compresses `size` bytes at `data` (below 2 GB) with the method `choice` into `sink`,
// which must take the header's late fields through WriteAt.
CoderResult CompressArchiveTo(const uint8_t* data, size_t size, const MethodChoice& choice,
                              const StoredFile& file, CoderEvents& events, ByteSink& sink);
// The same into `archive` (emptied unless kOk).
CoderResult CompressArchive(const uint8_t* data, size_t size, const MethodChoice& choice,
                            const StoredFile& file, CoderEvents& events,
                            std::vector<uint8_t>& archive);

// Reads the header of an archive of `size` bytes; kOk when its check byte and its size
// relation hold (what the program asks of a header before anything else).
CoderResult ReadArchiveHeader(const uint8_t* archive, size_t size, HeaderFields& header);

// Restores an archive: a valid header, a version of this format, a usable stored name, a
// known method, the data decoded to no more than the header's size, and both checksums
// equal. kDamagedData when the packed data's checksum differs, kRestoredMismatch when the
// packed data are intact but the restored bytes' checksum differs. `data` is emptied unless
// kOk.
CoderResult RestoreArchive(const uint8_t* archive, size_t size, CoderEvents& events,
                           HeaderFields& header, std::vector<uint8_t>& data);
// The same into `sink`, block by block as the data are restored, never more than the
// header's size: on anything but kOk what the sink took is not the file (kSinkFailed when
// the sink refused a block).
CoderResult RestoreArchiveTo(const uint8_t* archive, size_t size, CoderEvents& events,
                             HeaderFields& header, ByteSink& sink);

// RestoreArchive and RestoreArchiveTo through `context`, which lends the restoration the
// memory of the ones before it: the same results and bytes as without one.
CoderResult RestoreArchive(RestorationContext& context, const uint8_t* archive, size_t size,
                           CoderEvents& events, HeaderFields& header, std::vector<uint8_t>& data);
CoderResult RestoreArchiveTo(RestorationContext& context, const uint8_t* archive, size_t size,
                             CoderEvents& events, HeaderFields& header, ByteSink& sink);

// Restoring accepts the archives of every build of this format's minor version.
bool CompatibleVersion(uint16_t version);

// The name a restored file may take from a Name field: the field without its padding and
// without anything up to its last '\', '/' or ':', so that no stored name leads outside the
// destination directory. False when the field holds nothing usable: no name, ".", "..", or
// a control character anywhere.
bool SafeStoredName(const std::string& field, std::string& name);

// R = 1 - H/8 of `size` bytes, as the r command computes it.
double RedundancyOfBytes(const uint8_t* data, size_t size);

}  // namespace kavsol
