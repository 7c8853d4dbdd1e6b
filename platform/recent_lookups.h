// What the host answered a moment ago about the names of a walk.
//
// The file layer walks every path one directory at a time, and a command walks the same few
// paths again and again within a few milliseconds: its source, its destination's directory,
// the temporary file. Each walk asks the host the same questions: which entries does this
// directory hold, what does stat say of this one, may it be entered. Each answer is kept
// here and given again while it is fresh:
//   - for at most kLookupFreshness after the host gave it;
//   - a change of a name the program makes itself (a file created, deleted or renamed, a
//     directory made) changes a kept listing of that directory alike and drops the other
//     answers about the directory (but whether it may be entered) and the name;
//   - never across a write or a change of a file's time or attributes, which drops what stat
//     and access said of that file (names stay as they were);
//   - never across a wait for the user, which drops every answer.
// Another process's change made within that moment is seen a little later, as if it had
// come a little later. Whatever the program does to a file (open, create, delete, rename)
// still goes to the host with the name found.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavsol {

// The longest an answer is given again, in nanoseconds.
inline constexpr long long kLookupFreshness = 10'000'000;

// One entry of a directory listing.
struct ListedEntry {
  std::string name;
  bool directory = false;  // as the listing tells (false when it does not say)
};

// A fresh listing of a host directory ("." and ".." left out), or nullptr.
const std::vector<ListedEntry>* RecentListing(const std::string& hostDirectory);

// Reads a host directory now, calling visit(name, isDirectory) for every entry but "." and
// "..", and keeps the listing unless it has more than kMostKeptEntries entries; false when
// the directory cannot be read.
inline constexpr size_t kMostKeptEntries = 4096;
bool ReadListing(const std::string& hostDirectory,
                 const std::function<void(std::string_view, bool)>& visit);

// The key of `component` in `hostDirectory`: the directory, NUL, the component (a NUL is in
// no host path).
std::string ComponentKey(const std::string& hostDirectory, std::string_view component);
// The same key, made in `key` (whose memory it reuses).
void AssignComponentKey(std::string& key, const std::string& hostDirectory,
                        std::string_view component);

// The outcome of looking a component up in a directory, kept by the directory and the
// component.
struct NameLookup {
  bool found = false;
  bool directory = false;
  std::string hostName;
};
const NameLookup* RecentNameLookup(const std::string& hostDirectory, std::string_view component);
void KeepNameLookup(const std::string& hostDirectory, std::string_view component,
                    const NameLookup& lookup);

// stat (followLinks) or lstat of a host path, fresh or asked now: 0 or the error.
int RecentStat(const std::string& hostPath, bool followLinks, struct stat& info);

// What stat said of a host path a moment ago, without asking: -1 when no fresh answer is
// kept (a fresh lstat that found no link counts), else 0 or the error.
int FreshStat(const std::string& hostPath, struct stat& info);

// Whether a host path is a directory that may be entered, fresh or asked now: 0, or the
// error (ENOTDIR for anything but a directory). One question: access(X_OK) of "path/.",
// whose lookup needs a directory and the right to search it; none when a directory below it
// was found fit a moment ago, since its lookup entered this one.
int RecentAccess(const std::string& hostPath);

// After a wait for the user: every answer goes.
void ForgetLookups();

// After the program may have changed an entry of a host directory and cannot tell how (a
// call that failed): the answers about that directory, its entries and everything below
// them go. Nothing above it or beside it changed.
void ForgetLookupsIn(const std::string& hostDirectory);

// After the program made (a file, a directory) or removed the entry `name` of a host
// directory: a kept listing of the directory is brought up to date, and the other answers
// about the directory and about that entry go, except whether the directory may be entered.
enum class EntryChange { kFileMade, kDirectoryMade, kGone };
void NoteEntryChange(const std::string& hostDirectory, const std::string& name,
                     EntryChange change);

// After a file's contents, time or attributes changed: what stat and access said of it goes.
void ForgetFileState(const std::string& hostPath);

}  // namespace kavsol
