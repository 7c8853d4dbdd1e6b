// DOS paths and arguments <-> host paths: drive C: is the host's root, names are found
// without regard to case, and names the program creates are made in lower case.
//
// Algorithm
//   A DOS path is walked one component at a time from the host's root (a path with "C:\")
//   or from the current directory. "." stays and ".." goes up, by the text of the path. Each
//   other component is looked for in the host directory reached so far: a host entry whose
//   name is the component's bytes wins; otherwise every entry is compared after converting
//   its name to code page 866 and upper-casing both, and of several matches the first in
//   byte order wins. A component that matches nothing is new: it takes the lower-case form
//   of the component, the inverse of the program's upper-casing. The walk itself never fails
//   on a missing directory; the host call made with the result reports it.
//
// Optimizations
//   A run resolves its names a few dozen times, at every output block among others, and a
//   component that is not the host's name exactly costs reading its whole directory. So a
//   directory found that way is remembered for the rest of the run, by its parent and the
//   component: the directories above the files a command works on are read once. What the
//   lookup finds can only change when an entry of the same letters comes or goes, and the
//   program removes no directory and makes one only where the lookup found none. The
//   directories of the start directory are known from the start (RememberStartDirectory):
//   the host's current directory is named by the host, and a walk of its DOS form must end
//   there, not at a directory whose name differs only in case. Files, and names found as
//   they are, are looked up afresh, but the same lookup made again within a moment gets the
//   answer of the first (see recent_lookups.h). The program upper-cases what it looks up,
//   so a component with a capital letter is looked for in the listing straight away (which
//   shows an exact match as well) rather than by asking for its exact name first; only a
//   directory that cannot be listed is asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kavsol {

// A host command-line argument in DOS form: UTF-8 to code page 866, every '/' becomes '\',
// and an argument starting with '/' gets "C:" in front.
Text DosArgument(std::string_view hostArgument);

// The DOS form of an absolute host path: "/home/ann" -> "C:\home\ann", "/" -> "C:\".
Text DosPathOfHost(std::string_view hostPath);

// The host name of a component the host does not hold yet: lower case, UTF-8, with the
// characters a host name cannot hold ('/' and NUL) replaced by '_'.
std::string NewHostName(std::string_view component);

// Makes the DOS form of the directories above and at `hostDirectory` (absolute) lead to
// them, in the case they have here and upper-cased: the start directory is where the user
// is, even beside a directory of the same letters in another case, and its walk reads no
// directory.
void RememberStartDirectory(const std::string& hostDirectory);

// Keeps the spelling of every component of a command-line argument (host bytes) beside
// its DOS form: where a host entry has exactly those bytes, the lookup of that DOS
// component finds it before any other entry of the same letters.
void RememberTypedNames(std::string_view hostArgument);
// Forgets what RememberTypedNames kept (for tests that start afresh).
void ForgetTypedNames();

// The host name of a component no entry matches: NewHostName, except that a component
// typed with characters code page 866 lacks is made with its spelling as typed.
std::string NameToMake(std::string_view component);

// Looks one DOS component up in a host directory; true with the host's name when found.
// The entry with the spelling the user typed wins; then the entry whose bytes are the
// component's; then, among the entries of the same letters, the first in byte order. A
// host name that code page 866 cannot hold exactly has no letters of its own to compare:
// it is found only by the spelling typed.
bool FindHostName(const std::string& hostDirectory, std::string_view component,
                  std::string& hostName);

// The absolute host path of a DOS path, taken from `currentHostDirectory` when it has no
// root. 0, or ENOENT for a drive other than C:.
int HostPathOf(std::string_view dosPath, const std::string& currentHostDirectory,
               std::string& hostPath);

// Joins a host directory and a name; AppendHostName joins the name onto `path` itself.
std::string JoinHostPath(const std::string& directory, std::string_view name);
void AppendHostName(std::string& path, std::string_view name);

}  // namespace kavsol
