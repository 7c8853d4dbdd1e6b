// Completing the names of a command line into full DOS paths.
#pragma once

#include "platform/platform.h"

namespace kavsol {

// True when the name begins with a drive letter and a colon.
bool HasDrive(const Text& name);
// The full path of `name`: a name with a drive stays as it is; a name from the root of the
// drive ("\DIR\NAME") gets the drive of `startDirectory`; any other name, bare or with
// directories of its own, is taken from `startDirectory` (which ends in '\').
Text CompleteName(const Text& name, const Text& startDirectory);
// The archive of a completed source when none is named: its directory, its whole name up to
// the last full stop (a full stop that begins the name does not count) and ".SOL".
Text DefaultArchiveName(const Text& completedSource);
// The destination directory of x and u: completed like a name (an empty one is
// `startDirectory`), ending in '\'.
Text CompleteDestination(const Text& destination, const Text& startDirectory);

}  // namespace kavsol
