// The small vocabulary in which the format's operations report how they ended.
#pragma once

namespace kavsol {

enum class [[nodiscard]] CoderResult {
  kOk = 0,
  kDamagedData,       // the packed data's checksum disagrees: the archive is damaged
  kRestoredMismatch,  // the packed data are intact but the restored bytes' checksum differs
  kDamagedHeader,     // no valid header: wrong identifier, check byte or size
  kUnsupported,       // a method or version this build does not restore
  kOutputLimit,       // the result would not fit where it was to go
  kSourceFailed,      // the input could not be read
  kSinkFailed,        // the output could not be written
  kBadArgument,       // the caller asked for something the format cannot hold
};

}  // namespace kavsol
