// DOS paths and arguments <-> host paths, with case-insensitive lookup of every component.
#include "platform/host_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "platform/cp866.h"
#include "platform/recent_lookups.h"

namespace kavsol {

namespace {

// The component's bytes as a host name would hold them.
std::string ExactHostName(std::string_view component) {
  std::string name = Cp866ToUtf8(component);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  return name;
}

// Directories found by reading their parent (see host_paths.h): the parent's host path, a
// NUL and the component, to the host name found.
std::unordered_map<std::string, std::string>& FoundDirectories() {
  static std::unordered_map<std::string, std::string> found;
  return found;
}

// The spellings typed on the command line, by the upper-cased DOS form of each component.
std::unordered_map<Text, std::vector<std::string>>& TypedNames() {
  static std::unordered_map<Text, std::vector<std::string>> typed;
  return typed;
}

// One bit per length of the typed names' keys (the last bit for every length from 63 on): a
// component of another length is no typed name, so most components of a walk are passed
// over without being upper-cased and looked up.
uint64_t& TypedLengths() {
  static uint64_t lengths = 0;
  return lengths;
}

uint64_t LengthBit(size_t length) { return uint64_t{1} << std::min<size_t>(length, 63); }

// The typed spellings of `component`, or nullptr.
const std::vector<std::string>* TypedSpellings(std::string_view component) {
  if ((TypedLengths() & LengthBit(component.size())) == 0) return nullptr;
  const auto& typedNames = TypedNames();
  const auto typed = typedNames.find(Cp866Upper(component));
  return typed == typedNames.end() ? nullptr : &typed->second;
}

// Whether the code page holds a host name exactly (it converts there and back unchanged).
bool HeldExactly(std::string_view name) { return Cp866ToUtf8(Utf8ToCp866(name)) == name; }

// Whether a host name, converted to the code page and upper-cased, is `wanted`. A name of
// ASCII characters alone converts to itself, so it is compared in place and most names of
// a directory are passed over without a conversion. A name the code page cannot hold
// exactly would compare by its '_' stand-ins, equal to other names' stand-ins: it never
// matches by letters.
bool SameLetters(std::string_view name, const Text& wanted) {
  bool ascii = true;
  for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) {
    return HeldExactly(name) && Cp866Upper(Utf8ToCp866(name)) == wanted;
  }
  if (name.size() != wanted.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c) != wanted[i]) return false;
  }
  return true;
}

void PopComponent(std::string& path) {
  if (path == "/") return;
  const size_t slash = path.rfind('/');
  path.resize(slash == 0 ? 1 : slash);
}

}  // namespace

Text DosArgument(std::string_view hostArgument) {
  Text text = Utf8ToCp866(hostArgument);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  if (!hostArgument.empty() && hostArgument[0] == '/') text.insert(0, "C:");
  return text;
}

Text DosPathOfHost(std::string_view hostPath) {
  Text text = "C:";
  if (hostPath.empty() || hostPath[0] != '/') text += '\\';
  Text rest = Utf8ToCp866(hostPath);
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  text += rest;
  if (text.size() > 3 && text.back() == '\\') text.pop_back();
  return text;
}

std::string NewHostName(std::string_view component) { return ExactHostName(Cp866Lower(component)); }

void AppendHostName(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  AppendHostName(path, name);
  return path;
}

void RememberStartDirectory(const std::string& hostDirectory) {
  if (hostDirectory.empty() || hostDirectory[0] != '/') return;
  std::string parent = "/";
  size_t at = 1;
  while (at < hostDirectory.size()) {
    size_t end = hostDirectory.find('/', at);
    if (end == std::string::npos) end = hostDirectory.size();
    const std::string name = hostDirectory.substr(at, end - at);
    const Text dosName = Utf8ToCp866(name);
    // A name the DOS form cannot give back as one component is left to the lookup.
    if (name.empty() || name == "." || name == ".." || dosName.find('\\') != Text::npos) return;
    for (const Text& component : {dosName, Cp866Upper(dosName)}) {
      FoundDirectories()[ComponentKey(parent, component)] = name;
    }
    parent = JoinHostPath(parent, name);
    at = end + 1;
  }
}

void RememberTypedNames(std::string_view hostArgument) {
  size_t at = 0;
  while (at <= hostArgument.size()) {
    size_t end = hostArgument.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = hostArgument.size();
    const std::string_view name = hostArgument.substr(at, end - at);
    if (!name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos) {
      const Text key = Cp866Upper(Utf8ToCp866(name));
      TypedLengths() |= LengthBit(key.size());
      std::vector<std::string>& spellings = TypedNames()[key];
      if (std::find(spellings.begin(), spellings.end(), name) == spellings.end()) {
        spellings.emplace_back(name);
      }
    }
    at = end + 1;
  }
}

void ForgetTypedNames() {
  TypedNames().clear();
  TypedLengths() = 0;
}

std::string NameToMake(std::string_view component) {
  // A name typed with characters the code page lacks would lose them in its '_' form: it is
  // made as typed, and found again by the same spelling.
  if (const std::vector<std::string>* spellings = TypedSpellings(component)) {
    for (const std::string& spelling : *spellings) {
      if (!HeldExactly(spelling)) return spelling;
    }
  }
  return NewHostName(component);
}

bool FindHostName(const std::string& hostDirectory, std::string_view component,
                  std::string& hostName) {
  // A walk asks this of every component of every path, mostly of directories already found:
  // the paths and keys asked with are built in buffers kept for it, so that asking allocates
  // nothing (a key is copied only where a directory is kept).
  static std::string asked;
  // Typed only with characters the code page lacks: the component stands for that name.
  bool onlyAsTyped = false;
  if (const std::vector<std::string>* spellings = TypedSpellings(component)) {
    onlyAsTyped = true;
    for (const std::string& spelling : *spellings) {
      struct stat info {};
      asked.assign(hostDirectory);
      AppendHostName(asked, spelling);
      if (RecentStat(asked, false, info) == 0) {
        hostName = spelling;
        return true;
      }
      onlyAsTyped = onlyAsTyped && !HeldExactly(spelling);
    }
  }
  auto& foundDirectories = FoundDirectories();
  AssignComponentKey(asked, hostDirectory, component);
  const auto known = foundDirectories.find(asked);
  if (known != foundDirectories.end()) {
    hostName = known->second;
    return true;
  }
  // A name typed with characters the code page lacks, and not there, is new: another name
  // of the same '_' form is not the one the user meant.
  if (onlyAsTyped) return false;
  if (const NameLookup* recent = RecentNameLookup(hostDirectory, component)) {
    if (recent->found) hostName = recent->hostName;
    return recent->found;
  }
  const std::string exact = ExactHostName(component);
  const Text wanted = Cp866Upper(component);
  NameLookup lookup;
  bool exactFound = false;
  const auto consider = [&](std::string_view name, bool directory) {
    if (exactFound) return;
    if (name == exact) {
      exactFound = true;
    } else if (lookup.found && name >= lookup.hostName) {
      return;  // only an earlier name in byte order can win
    } else if (!SameLetters(name, wanted)) {
      return;
    }
    lookup.found = true;
    lookup.directory = directory;
    lookup.hostName = name;
  };
  const auto exactThere = [&] {
    struct stat info {};
    if (RecentStat(JoinHostPath(hostDirectory, exact), false, info) != 0) return false;
    exactFound = true;
    lookup.found = true;
    lookup.directory = S_ISDIR(info.st_mode);
    lookup.hostName = exact;
    return true;
  };
  // The program upper-cases what it looks up, so a host name of the very same letters is
  // rare: a component with a capital letter goes straight to the listing, which tells of the
  // exact name as well, instead of asking for that name first (a directory that cannot be
  // listed is still asked).
  const bool exactLikely =
      std::none_of(exact.begin(), exact.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (const std::vector<ListedEntry>* listing = RecentListing(hostDirectory)) {
    for (const ListedEntry& entry : *listing) consider(entry.name, entry.directory);
  } else if (!(exactLikely && exactThere()) && !ReadListing(hostDirectory, consider) &&
             (exactLikely || !exactThere())) {
    return false;
  }
  KeepNameLookup(hostDirectory, component, lookup);
  if (!lookup.found) return false;
  // The exact name is never remembered for good: see host_paths.h.
  if (!exactFound && lookup.directory) {
    foundDirectories.emplace(ComponentKey(hostDirectory, component), lookup.hostName);
  }
  hostName = lookup.hostName;
  return true;
}

int HostPathOf(std::string_view dosPath, const std::string& currentHostDirectory,
               std::string& hostPath) {
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest[0] != 'C' && rest[0] != 'c') return ENOENT;  // the host is drive C: alone
    rest.remove_prefix(2);
  }
  std::string path = "/";
  if (rest.empty() || rest[0] != '\\') path = currentHostDirectory.empty() ? "/" : currentHostDirectory;
  while (!rest.empty()) {
    const size_t separator = rest.find('\\');
    const std::string_view component = rest.substr(0, separator);
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      PopComponent(path);
      continue;
    }
    std::string name;
    if (!FindHostName(path, component, name)) name = NameToMake(component);
    // In place: the path grows where it is instead of being copied whole for every
    // component.
    AppendHostName(path, name);
  }
  hostPath = std::move(path);
  return 0;
}

}  // namespace kavsol
