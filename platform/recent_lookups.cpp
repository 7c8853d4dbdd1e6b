// Answers of the host kept for a moment (see recent_lookups.h).
#include "platform/recent_lookups.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unordered_map>
#include <vector>

namespace kavsol {

namespace {

long long Now() {
  struct timespec now {};
  (void)clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

bool Fresh(long long askedAt) { return Now() - askedAt < kLookupFreshness; }

struct KeptListing {
  std::vector<ListedEntry> entries;
  long long askedAt = 0;
};

struct KeptName {
  NameLookup lookup;
  long long askedAt = 0;
};

struct KeptStat {
  int error = 0;
  struct stat info {};
  long long askedAt = 0;
};

struct KeptAccess {
  int error = 0;
  long long askedAt = 0;
};

// By host path (a run asks about a few dozen, again and again, so the maps stay small); an
// answer past its moment stays until it is asked again, and is then asked of the host.
struct Answers {
  std::unordered_map<std::string, KeptListing> listings;
  std::unordered_map<std::string, KeptName> names;  // by directory, NUL, component
  std::unordered_map<std::string, KeptStat> stats[2];  // by followLinks
  std::unordered_map<std::string, KeptAccess> access;
};

Answers& Kept() {
  static Answers answers;
  return answers;
}

}  // namespace

const std::vector<ListedEntry>* RecentListing(const std::string& hostDirectory) {
  const auto found = Kept().listings.find(hostDirectory);
  if (found == Kept().listings.end() || !Fresh(found->second.askedAt)) return nullptr;
  return &found->second.entries;
}

bool ReadListing(const std::string& hostDirectory,
                 const std::function<void(std::string_view, bool)>& visit) {
  DIR* directory = opendir(hostDirectory.c_str());
  if (directory == nullptr) return false;
  KeptListing listing;
  listing.askedAt = Now();
  bool keep = true;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const bool isDirectory = entry->d_type == DT_DIR;
    visit(name, isDirectory);
    if (!keep) continue;
    if (listing.entries.size() == kMostKeptEntries) {
      keep = false;
      listing.entries = {};
      continue;
    }
    listing.entries.push_back({std::string(name), isDirectory});
  }
  closedir(directory);
  if (keep) {
    Kept().listings[hostDirectory] = std::move(listing);
  } else {
    Kept().listings.erase(hostDirectory);
  }
  return true;
}

void AssignComponentKey(std::string& key, const std::string& hostDirectory,
                        std::string_view component) {
  key.assign(hostDirectory);
  key += '\0';
  key.append(component);
}

std::string ComponentKey(const std::string& hostDirectory, std::string_view component) {
  std::string key;
  AssignComponentKey(key, hostDirectory, component);
  return key;
}

namespace {

// ComponentKey in one buffer kept for looking names up: once it has grown, a look-up
// allocates nothing (a key is copied only where a new answer is kept).
const std::string& LookupKey(const std::string& hostDirectory, std::string_view component) {
  static std::string key;
  AssignComponentKey(key, hostDirectory, component);
  return key;
}

}  // namespace

const NameLookup* RecentNameLookup(const std::string& hostDirectory, std::string_view component) {
  const auto found = Kept().names.find(LookupKey(hostDirectory, component));
  if (found == Kept().names.end() || !Fresh(found->second.askedAt)) return nullptr;
  return &found->second.lookup;
}

void KeepNameLookup(const std::string& hostDirectory, std::string_view component,
                    const NameLookup& lookup) {
  Kept().names[LookupKey(hostDirectory, component)] = KeptName{lookup, Now()};
}

int FreshStat(const std::string& hostPath, struct stat& info) {
  const auto found = Kept().stats[1].find(hostPath);
  if (found != Kept().stats[1].end() && Fresh(found->second.askedAt)) {
    info = found->second.info;
    return found->second.error;
  }
  // A walk asks lstat of a typed name and then stat of the same name: for anything but a
  // link the two say the same, so a fresh lstat that found no link answers for stat too.
  const auto own = Kept().stats[0].find(hostPath);
  if (own != Kept().stats[0].end() && own->second.error == 0 &&
      !S_ISLNK(own->second.info.st_mode) && Fresh(own->second.askedAt)) {
    info = own->second.info;
    return 0;
  }
  return -1;
}

int RecentStat(const std::string& hostPath, bool followLinks, struct stat& info) {
  if (followLinks) {
    const int kept = FreshStat(hostPath, info);
    if (kept >= 0) return kept;
  } else {
    const auto found = Kept().stats[0].find(hostPath);
    if (found != Kept().stats[0].end() && Fresh(found->second.askedAt)) {
      info = found->second.info;
      return found->second.error;
    }
  }
  auto& stats = Kept().stats[followLinks ? 1 : 0];
  KeptStat answer;
  answer.askedAt = Now();
  const int result = followLinks ? stat(hostPath.c_str(), &answer.info)
                                 : lstat(hostPath.c_str(), &answer.info);
  answer.error = result == 0 ? 0 : errno;
  info = answer.info;
  stats[hostPath] = answer;
  return answer.error;
}

int RecentAccess(const std::string& hostPath) {
  const auto found = Kept().access.find(hostPath);
  if (found != Kept().access.end() && Fresh(found->second.askedAt)) return found->second.error;
  // A directory below it that may be entered says the same of it: the lookup of "below/."
  // enters every directory of the path on the way, under the same identity. A walk from the
  // root asks of the directories above the start directory, which the run asked first.
  const std::string parentOf = hostPath.ends_with('/') ? hostPath : hostPath + '/';
  for (const auto& [path, kept] : Kept().access) {
    if (kept.error == 0 && path.size() > parentOf.size() && path.starts_with(parentOf) &&
        Fresh(kept.askedAt)) {
      const KeptAccess answer = kept;
      Kept().access[hostPath] = answer;
      return 0;
    }
  }
  KeptAccess answer;
  answer.askedAt = Now();
  const std::string inside = hostPath.ends_with('/') ? hostPath + "." : hostPath + "/.";
  answer.error = access(inside.c_str(), X_OK) == 0 ? 0 : errno;
  Kept().access[hostPath] = answer;
  return answer.error;
}

void ForgetLookups() {
  Kept().listings.clear();
  Kept().names.clear();
  Kept().stats[0].clear();
  Kept().stats[1].clear();
  Kept().access.clear();
}

void ForgetLookupsIn(const std::string& hostDirectory) {
  const std::string below = hostDirectory == "/" ? hostDirectory : hostDirectory + '/';
  const auto inside = [&](const std::string& path) {
    return path == hostDirectory || path.starts_with(below);
  };
  std::erase_if(Kept().listings, [&](const auto& kept) { return inside(kept.first); });
  std::erase_if(Kept().names, [&](const auto& kept) {
    return inside(kept.first.substr(0, kept.first.find('\0')));  // the directory looked in
  });
  for (auto& stats : Kept().stats) {
    std::erase_if(stats, [&](const auto& kept) { return inside(kept.first); });
  }
  std::erase_if(Kept().access, [&](const auto& kept) { return inside(kept.first); });
}

void NoteEntryChange(const std::string& hostDirectory, const std::string& name,
                     EntryChange change) {
  const std::string path = hostDirectory == "/" ? "/" + name : hostDirectory + '/' + name;
  const std::string below = path + '/';
  const auto touched = [&](const std::string& answered) {
    return answered == hostDirectory || answered == path || answered.starts_with(below);
  };
  std::erase_if(Kept().names, [&](const auto& kept) {
    return kept.first.substr(0, kept.first.find('\0')) == hostDirectory;
  });
  for (auto& stats : Kept().stats) {
    std::erase_if(stats, [&](const auto& kept) { return touched(kept.first); });
  }
  // Whether the directory itself may be entered does not change with its entries.
  std::erase_if(Kept().access, [&](const auto& kept) {
    return kept.first != hostDirectory && touched(kept.first);
  });
  std::erase_if(Kept().listings, [&](const auto& kept) { return kept.first.starts_with(below); });
  const auto listing = Kept().listings.find(hostDirectory);
  if (listing == Kept().listings.end()) return;
  std::vector<ListedEntry>& entries = listing->second.entries;
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const ListedEntry& e) { return e.name == name; });
  if (change == EntryChange::kGone) {
    if (entry != entries.end()) entries.erase(entry);
  } else if (entry == entries.end()) {
    if (entries.size() == kMostKeptEntries) {
      Kept().listings.erase(listing);
    } else {
      entries.push_back({name, change == EntryChange::kDirectoryMade});
    }
  }
}

void ForgetFileState(const std::string& hostPath) {
  Kept().stats[0].erase(hostPath);
  Kept().stats[1].erase(hostPath);
  Kept().access.erase(hostPath);  // a mode changed is a permission changed
}

}  // namespace kavsol
