// Path operations of the file layer: splitting, completing, walking and creating directories,
// the read-only bit, and the drive status check with its problem texts.
//
// Existence is tested by walking: from the drive's root (or the current directory) every
// directory of the path is looked up by a directory search and made current in turn. The
// current directory is therefore left wherever the last walk ended; every exit of the
// program makes the start directory current again.
#include "fileio/paths.h"

#include "fileio/file_errors.h"
#include "shell/messages.h"

namespace kavsol {

namespace {

constexpr size_t kShortNameLength = 8;
constexpr size_t kShortExtensionLength = 4;  // the full stop and three characters

bool HasDriveColon(const Text& path) { return path.size() >= 2 && path[1] == ':'; }

// Where the directory part ends: just after the last '\' or ':' (0 when there is none).
size_t DirectoryEnd(const Text& path) {
  const size_t separator = path.find_last_of("\\:");
  return separator == Text::npos ? 0 : separator + 1;
}

// The index where the walk of a path starts, after making the drive's root current when the
// path names a drive; npos when that drive cannot be made current.
size_t WalkStart(const Text& path) {
  if (!HasDriveColon(path)) return 0;
  if (ChangeDir(path.substr(0, 2)) != 0) return Text::npos;
  return path.size() >= 3 && path[2] == '\\' ? 3 : 2;
}

// Walks every component followed by a backslash, making each current; false as soon as one
// is not found or cannot be entered. `rest` receives what follows the last backslash.
bool WalkDirectories(const Text& path, size_t from, Text& rest) {
  Text component;
  for (size_t i = from; i < path.size(); ++i) {
    if (path[i] != '\\') {
      component.push_back(path[i]);
      continue;
    }
    DirEntry entry;
    // A search for directories also finds ordinary files; entering one then fails.
    if (!Host().FindEntry(component, kAttrDirectory, entry)) return false;
    if (ChangeDir(component) != 0) return false;
    component.clear();
  }
  rest = component;
  return true;
}

Text WithTrailingBackslash(const Text& path) {
  if (!path.empty() && path.back() == '\\') return path;
  return path + '\\';
}

}  // namespace

Text PathPart(const Text& path, int part) {
  // Only the part asked for is cut out: a run asks this of every name it opens.
  const size_t directoryEnd = DirectoryEnd(path);
  const size_t stop = path.find('.', directoryEnd);
  const size_t nameEnd = stop == Text::npos ? path.size() : stop;
  switch (part) {
    case kNameAndExtension:
      return path.substr(directoryEnd);
    case kName:
      return path.substr(directoryEnd, nameEnd - directoryEnd);
    case kExtension:
      return path.substr(nameEnd);
    case kDirectory:
      return path.substr(0, directoryEnd);
    case kDirectoryAndName:
      return path.substr(0, nameEnd);
    case kDriveRoot:
      if (HasDriveColon(path) && directoryEnd >= 2) return path.substr(0, 1) + ":\\";
      return Text();
    default:
      return Text();
  }
}

Text ShortName(const Text& path) {
  Text name = PathPart(path, kName);
  Text extension = PathPart(path, kExtension);
  if (name.size() > kShortNameLength) name.resize(kShortNameLength);
  if (extension.size() > kShortExtensionLength) extension.resize(kShortExtensionLength);
  return name + extension;
}

Text FixDriveColon(const Text& path) {
  if (path.size() == 2 && path[1] == ':') return path + '\\';
  if (path.size() >= 3 && path[1] == ':' && path[2] != '\\') {
    return path.substr(0, 2) + '\\' + path.substr(2);
  }
  return path;
}

int ChangeDir(const Text& path) {
  // Most walks enter one plain component at a time: that name goes as it is, uncopied.
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (!drive && (path.size() <= 3 || path.back() != '\\')) return Host().ChangeDirectory(path);
  Text directory = FixDriveColon(path);
  if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();
  return Host().ChangeDirectory(directory);
}

bool FileExists(const Text& path) {
  const size_t start = WalkStart(path);
  if (start == Text::npos) return false;
  Text last;
  if (!WalkDirectories(path, start, last)) return false;
  DirEntry entry;
  return Host().FindEntry(last, kAttrAny, entry);
}

bool DirExists(const Text& path) {
  const Text directory = WithTrailingBackslash(path);
  const size_t start = WalkStart(directory);
  if (start == Text::npos) return false;
  Text rest;
  return WalkDirectories(directory, start, rest);
}

void MakeDirs(const Text& path) {
  const Text directory = WithTrailingBackslash(path);
  Text prefix;
  size_t start = 0;
  if (HasDriveColon(directory)) {
    prefix = directory.substr(0, 2) + '\\';
    if (ChangeDir(prefix) != 0) return;
    start = directory.size() >= 3 && directory[2] == '\\' ? 3 : 2;
  } else {
    // A relative path grows from the directory current now, which the walk moves away from.
    prefix = WithTrailingBackslash(Host().CurrentDirectory(0));
  }
  Text component;
  for (size_t i = start; i < directory.size(); ++i) {
    if (directory[i] != '\\') {
      component.push_back(directory[i]);
      continue;
    }
    if (component.empty()) continue;
    DirEntry entry;
    if (!Host().FindEntry(component, kAttrDirectory, entry)) {
      const int error = Host().MakeDirectory(component);
      if (error != 0) RuntimeError(error, "make directory");
    }
    prefix += component + '\\';
    // A file in the way of the chain: nothing more is made in the wrong place. Creating the
    // file itself then fails with its question.
    if (ChangeDir(prefix) != 0) return;
    component.clear();
  }
}

bool PrepareName(Text& name) {
  name = FixDriveColon(name);
  if (!HasDriveColon(name)) {
    const Text current = Host().CurrentDirectory(0);
    name = WithTrailingBackslash(current) + name;
  }
  if (FileExists(name)) return true;
  const Text directory = PathPart(name, kDirectory);
  if (!DirExists(directory)) MakeDirs(directory);
  return false;
}

int ClearReadOnly(const Text& name, uint8_t attr) {
  if ((attr & kAttrReadOnly) == 0) return 0;
  return Host().SetFileAttributes(name, static_cast<uint8_t>(attr & ~kAttrReadOnly));
}

bool CheckDrive(int drive, Text& problem, int file) {
  // The free-space query makes the system reach the drive.
  Platform& host = Host();
  int status = 0;
  if (file == kNoHandle) {
    (void)host.FreeSpace(drive);
    status = host.DriveStatus(drive);
  } else {
    (void)host.FileFreeSpace(drive, file);
    status = host.FileDriveStatus(drive, file);
  }
  if (status == 0) return true;

  Text letter;
  if (drive >= 1 && drive <= 26) {
    letter = Text(1, static_cast<char>('A' + drive - 1));
  } else {
    const Text current = Host().CurrentDirectory(0);
    letter = current.empty() ? Text("?") : current.substr(0, 1);
  }
  struct StatusText {
    int status;
    const char* english;
    const char* russian;
  };
  // Two English texts have no blank before the letter; they are kept as they have always read.
  // Status 3 puts the letter inside its text and is composed apart.
  static constexpr StatusText kTexts[] = {
      {1, "Command error on disk ", "Ошибка команды на диске "},
      {2, "Can't find address marker on disk ", "Не могу найти маркер адреса на диске "},
      {4, "Sector not found on disk ", "Не найден сектор на диске "},
      {8, "DMA error on disk ", "Ошибка DMA на диске "},
      {9, "Access over 64k on disk", "Доступ за 64k на диске "},
      {0x20, "Disk drive controller error on disk ", "Ошибка контройлера диска "},
      {0x40, "Set up error on disk", "Ошибка установки на диске "},
      {0x80, "Environment error on disk ", "Инструментальная ошибка на диске "},
  };
  if (status == 3) {
    problem = InChosenLanguage("Disk ", "Диск ") + letter +
              InChosenLanguage(" write protect !", " защищен от записи !");
    return false;
  }
  for (const StatusText& text : kTexts) {
    if (text.status == status) {
      problem = InChosenLanguage(text.english, text.russian) + letter + " !";
      return false;
    }
  }
  problem = InChosenLanguage("Failed while reading disk ", "Не могу прочитать диск ") + letter + " !";
  return false;
}

}  // namespace kavsol
