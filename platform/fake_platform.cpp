// The in-memory host for tests: a tree of files and directories, keys, screen and figures.
#include "platform/fake_platform.h"

#include <algorithm>
#include <cerrno>

#include "platform/cp866.h"
#include "platform/host_attributes.h"

namespace kavsol {

// A file or directory. The tree and the open handles share ownership, so a node taken out of the
// tree lives on until its last handle closes.
struct FakePlatform::Node {
  Text name;  // as stored, case kept
  bool directory = false;
  std::string bytes;
  uint8_t attr = kAttrArchive;
  uint32_t time = kDefaultTime;
  std::map<Text, std::shared_ptr<Node>> children;  // by upper-cased name
};

struct FakePlatform::OpenFileState {
  std::shared_ptr<Node> node;  // kept alive when the name is deleted, as on the host
  // The resolved key at opening, used for log lines and failure rules. A later rename of the file
  // does not change it.
  Text path;
  // Each handle has its own position, while the bytes are shared with every other handle on the
  // node.
  int64_t position = 0;
  bool writable = false;
  bool denyWrite = false;
};

// A path taken apart: the upper-cased components below the root and the given spelling.
struct FakePlatform::Resolved {
  bool valid = false;  // false for a drive other than C:
  // upper and given run in parallel: Resolve pushes and pops both together. Components that come
  // from the current directory are upper-cased in given too, since currentPath_ holds only that
  // form.
  std::vector<Text> upper;
  std::vector<Text> given;
  // The absolute upper-cased path that the log and the failure rules see, such as C:\SUB\FILE.TXT.
  // The root and a path on another drive both give C:\, so valid has to be checked separately.
  Text Key() const {
    Text key = "C:\\";
    for (size_t i = 0; i < upper.size(); ++i) key += (i ? "\\" : "") + upper[i];
    return key;
  }
};

namespace {

constexpr int32_t kHundredthsPerDay = 24 * 360000;
constexpr int64_t kFreeSpaceLimit = 2147483647;

}  // namespace

// The root has no name and stands in no children map. Methods that need a named entry therefore
// test for an empty component list or compare with root_ themselves.
FakePlatform::FakePlatform() : root_(std::make_shared<Node>()) {
  root_->directory = true;
  root_->attr = kAttrDirectory;
}

// Defined here, after OpenFileState, because the unique_ptrs in handles_ need the complete type to
// delete it.
FakePlatform::~FakePlatform() = default;

// ---- Paths -----------------------------------------------------------------------------

FakePlatform::Resolved FakePlatform::Resolve(const Text& path) const {
  Resolved resolved;
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest[0] != 'C' && rest[0] != 'c') return resolved;
    rest.remove_prefix(2);
  }
  resolved.valid = true;
  // Only a leading backslash starts at the root. A drive without one stays relative: with SUB
  // current, C:a resolves to SUB\A.
  if (rest.empty() || rest[0] != '\\') {
    resolved.upper = currentPath_;
    resolved.given = currentPath_;
  }
  while (!rest.empty()) {
    const size_t separator = rest.find('\\');
    const std::string_view component = rest.substr(0, separator);
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Going up is done on the text alone, without asking whether the component left behind
      // exists, and at the root it stays at the root.
      if (!resolved.upper.empty()) {
        resolved.upper.pop_back();
        resolved.given.pop_back();
      }
      continue;
    }
    resolved.upper.push_back(Cp866Upper(component));
    resolved.given.emplace_back(component);
  }
  return resolved;
}

// Gives null for another drive, a missing component or a path that leads through a file, and the
// root when no component is left. The pointer does not own the node, so it must not be kept past a
// deletion.
FakePlatform::Node* FakePlatform::Find(const Text& path) const {
  const Resolved resolved = Resolve(path);
  if (!resolved.valid) return nullptr;
  Node* node = root_.get();
  for (const Text& component : resolved.upper) {
    if (!node->directory) return nullptr;
    const auto it = node->children.find(component);
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

// Walks all components but the last and creates nothing. An empty list gives the root just as a
// single component does, so callers must rule out the empty one before they use upper.back().
FakePlatform::Node* FakePlatform::ParentOf(Node* root, const std::vector<Text>& upper) {
  Node* node = root;
  for (size_t i = 0; i + 1 < upper.size(); ++i) {
    const auto it = node->children.find(upper[i]);
    if (it == node->children.end() || !it->second->directory) return nullptr;
    node = it->second.get();
  }
  return node->directory ? node : nullptr;
}

FakePlatform::Node* FakePlatform::MakeDirectories(const Text& path) {
  const Resolved resolved = Resolve(path);
  if (!resolved.valid) return nullptr;
  Node* node = root_.get();
  for (size_t i = 0; i < resolved.upper.size(); ++i) {
    // The lookup inserts an empty pointer for a new name, which is filled at once. If a later
    // component turns out to be a file, the directories made before it stay.
    auto& child = node->children[resolved.upper[i]];
    if (!child) {
      child = std::make_shared<Node>();
      child->name = resolved.given[i];
      child->directory = true;
      child->attr = kAttrDirectory;
    }
    if (!child->directory) return nullptr;
    node = child.get();
  }
  return node;
}

// ---- The world -------------------------------------------------------------------------

void FakePlatform::AddFile(const Text& path, const std::string& bytes, uint8_t attr,
                           uint32_t time) {
  const Resolved resolved = Resolve(path);
  if (!resolved.valid || resolved.upper.empty()) return;
  // The parent path is put together from the given spelling, not the key, so that directories made
  // on the way keep their case.
  Text directory = "C:\\";
  for (size_t i = 0; i + 1 < resolved.given.size(); ++i) directory += resolved.given[i] + "\\";
  Node* parent = MakeDirectories(directory);
  if (parent == nullptr) return;
  auto node = std::make_shared<Node>();
  node->name = resolved.given.back();
  node->bytes = bytes;
  node->attr = attr;
  node->time = time;
  // Takes the place of whatever had this name. Handles open on the former node keep reading that
  // one.
  parent->children[resolved.upper.back()] = node;
}

void FakePlatform::AddDirectory(const Text& path) { (void)MakeDirectories(path); }

bool FakePlatform::HasFile(const Text& path) const {
  const Node* node = Find(path);
  return node != nullptr && !node->directory;
}

bool FakePlatform::HasDirectory(const Text& path) const {
  const Node* node = Find(path);
  return node != nullptr && node->directory;
}

// A missing file and an empty one both give an empty string; HasFile tells them apart.
std::string FakePlatform::FileBytes(const Text& path) const {
  const Node* node = Find(path);
  return node != nullptr && !node->directory ? node->bytes : std::string();
}

uint8_t FakePlatform::FileAttributes(const Text& path) const {
  const Node* node = Find(path);
  return node != nullptr ? node->attr : 0;
}

uint32_t FakePlatform::FileTime(const Text& path) const {
  const Node* node = Find(path);
  return node != nullptr ? node->time : 0;
}

std::vector<Text> FakePlatform::List(const Text& directory) const {
  std::vector<Text> names;
  const Node* node = Find(directory);
  if (node == nullptr || !node->directory) return names;
  for (const auto& [key, child] : node->children) names.push_back(child->name);
  // The map runs in the order of the upper-cased keys. Sorting by stored name puts Latin capitals
  // before small letters, so B comes before a.
  std::sort(names.begin(), names.end());
  return names;
}

int FakePlatform::OpenHandleCount() const {
  int count = 0;
  for (const auto& state : handles_) count += state ? 1 : 0;
  return count;
}

void FakePlatform::QueueKeys(const std::string& keys) {
  // Through unsigned char, so that bytes from 0x80 up become keys 128 to 255 and not negative
  // numbers where char is signed.
  for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
}

// Holds only what FlushConsole, ReadKey or Exit has moved out of the screen so far.
std::string FakePlatform::TranscriptUtf8() const { return Cp866ToUtf8(transcript_); }

// ---- Failures --------------------------------------------------------------------------

void FakePlatform::FailNth(FakeOp op, int nth, int error) {
  FakeFailure failure;
  failure.op = op;
  // Compared with the running count of op since the platform was made, not since this request:
  // after two opens, nth = 3 hits the next one.
  failure.nth = nth;
  failure.error = error;
  failures_.push_back(failure);
}

void FakePlatform::FailMatching(FakeOp op, const Text& nameContains, int error, int times) {
  FakeFailure failure;
  failure.op = op;
  failure.nameContains = nameContains;
  failure.error = error;
  // A positive number is used up hit by hit, 0 never hits, and a negative one hits without end.
  failure.times = times;
  failures_.push_back(failure);
}

void FakePlatform::AddFailure(const FakeFailure& failure) { failures_.push_back(failure); }

// Includes calls that failed by a rule, but not those that returned before reaching Failure, such
// as a read on a closed handle.
int FakePlatform::CallCount(FakeOp op) const {
  const auto it = callCounts_.find(op);
  return it == callCounts_.end() ? 0 : it->second;
}

// Counts the call and returns the error it must fail with, or 0. The rules are tried in the order
// they were added and the first that fits decides, so a later rule for the same call is neither
// applied nor used up.
int FakePlatform::Failure(FakeOp op, const Text& name, uint32_t* shortBy) {
  const int count = ++callCounts_[op];
  const Text upperName = Cp866Upper(name);
  for (FakeFailure& failure : failures_) {
    if (failure.op != op || failure.times == 0) continue;
    if (failure.nth > 0 && failure.nth != count) continue;
    if (!failure.nameContains.empty() &&
        upperName.find(Cp866Upper(failure.nameContains)) == Text::npos) {
      continue;
    }
    if (failure.times > 0) --failure.times;
    // A short write is no error: the caller gets 0 and the number of bytes to leave out. For an
    // operation that passes no shortBy pointer, the same rule fails with its error code.
    if (failure.shortBy > 0 && shortBy != nullptr) {
      *shortBy = failure.shortBy;
      return 0;
    }
    return failure.error;
  }
  return 0;
}

// ---- Files -----------------------------------------------------------------------------

FakePlatform::OpenFileState* FakePlatform::Open(int handle) {
  // Null for a number out of range and for a slot already closed. The state stays at its address
  // when handles_ grows, so the pointer holds until CloseFile.
  if (handle < 0 || static_cast<size_t>(handle) >= handles_.size()) return nullptr;
  return handles_[handle].get();
}

int FakePlatform::NewHandle(std::shared_ptr<Node> node, bool writable, bool denyWrite) {
  auto state = std::make_unique<OpenFileState>();
  state->node = std::move(node);
  state->writable = writable;
  state->denyWrite = denyWrite;
  // The lowest free slot is used again, so a number kept after its close may come to mean another
  // file. The caller still has to set the path.
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (!handles_[i]) {
      handles_[i] = std::move(state);
      return static_cast<int>(i);
    }
  }
  handles_.push_back(std::move(state));
  return static_cast<int>(handles_.size() - 1);
}

bool FakePlatform::WriteLocked(const Node* node, int exceptHandle) const {
  for (size_t i = 0; i < handles_.size(); ++i) {
    // Compares nodes, not names: a lock follows its file through a rename, and a deleted file
    // still open for writing does not block a new one of the same name.
    if (handles_[i] && static_cast<int>(i) != exceptHandle && handles_[i]->node.get() == node &&
        handles_[i]->denyWrite) {
      return true;
    }
  }
  return false;
}

// Counts what the tree reaches, to the exact byte. A deleted file gives its space back at once,
// even while a handle still holds it.
int64_t FakePlatform::BytesBelow(const Node& directory) {
  int64_t total = 0;
  for (const auto& [key, child] : directory.children) {
    total += child->directory ? BytesBelow(*child) : static_cast<int64_t>(child->bytes.size());
  }
  return total;
}

int64_t FakePlatform::UsedBytes() const { return BytesBelow(*root_); }

int FakePlatform::OpenFile(const Text& path, OpenMode mode, int& handle) {
  handle = kNoHandle;
  const Resolved resolved = Resolve(path);
  Log(std::string("OpenFile ") + resolved.Key());
  // Comes before the path checks, so the call is counted and a rule can fail it even when the file
  // does not exist.
  if (const int error = Failure(FakeOp::kOpenFile, resolved.Key())) return error;
  if (!resolved.valid) return ENOENT;
  Node* parent = ParentOf(root_.get(), resolved.upper);
  if (parent == nullptr || resolved.upper.empty()) return ENOENT;
  const auto it = parent->children.find(resolved.upper.back());
  if (it == parent->children.end()) return ENOENT;
  if (it->second->directory) return EISDIR;
  const bool write = mode == OpenMode::kReadWriteDenyWrite;
  if (write && (it->second->attr & kAttrReadOnly) != 0) return EACCES;
  if (write && WriteLocked(it->second.get(), kNoHandle)) return EAGAIN;
  // A writer locks out other writers. A reader sets no lock and is stopped by none.
  handle = NewHandle(it->second, write, write);
  handles_[handle]->path = resolved.Key();
  return 0;
}

// The common start of CreateFile and CreateTemporaryFile: both are logged and counted as
// CreateFile, so one rule for kCreateFile hits either. parent may be used only after a return of
// 0.
int FakePlatform::ParentForCreation(const Text& path, Resolved& resolved, Node*& parent) {
  resolved = Resolve(path);
  Log(std::string("CreateFile ") + resolved.Key());
  if (const int error = Failure(FakeOp::kCreateFile, resolved.Key())) return error;
  if (!resolved.valid || resolved.upper.empty()) return ENOENT;
  parent = ParentOf(root_.get(), resolved.upper);
  return parent == nullptr ? ENOENT : 0;
}

int FakePlatform::CreateFile(const Text& path, int& handle) {
  handle = kNoHandle;
  Resolved resolved;
  Node* parent = nullptr;
  if (const int error = ParentForCreation(path, resolved, parent)) return error;
  // The lookup inserts an empty slot for a new name. The error returns below are reached only when
  // the slot was already filled, so no empty one stays in the tree.
  auto& slot = parent->children[resolved.upper.back()];
  if (!slot) {
    slot = std::make_shared<Node>();
    slot->name = Cp866Lower(resolved.given.back());
  } else {
    if (slot->directory) return EISDIR;
    if ((slot->attr & kAttrReadOnly) != 0) return EACCES;
    if (WriteLocked(slot.get(), kNoHandle)) return EAGAIN;  // never emptied under another run
    // The same node is emptied, so it keeps its name, attributes and time, and readers that have
    // it open see the bytes go.
    slot->bytes.clear();
  }
  handle = NewHandle(slot, true, true);
  handles_[handle]->path = resolved.Key();
  return 0;
}

int FakePlatform::CreateTemporaryFile(const Text& path, int& handle) {
  handle = kNoHandle;
  Resolved resolved;
  Node* parent = nullptr;
  if (const int error = ParentForCreation(path, resolved, parent)) return error;
  const auto it = parent->children.find(resolved.upper.back());
  if (it != parent->children.end()) {
    if (it->second->directory || WriteLocked(it->second.get(), kNoHandle)) return kNameHeld;
    parent->children.erase(it);  // a leftover goes, read-only or not; a new file takes its place
  }
  auto& slot = parent->children[resolved.upper.back()];
  // A new node, unlike in CreateFile: attributes and time start from their defaults, and a handle
  // still reading the leftover keeps its old bytes.
  slot = std::make_shared<Node>();
  slot->name = Cp866Lower(resolved.given.back());
  handle = NewHandle(slot, true, true);
  handles_[handle]->path = resolved.Key();
  return 0;
}

int FakePlatform::CloseFile(int handle) {
  OpenFileState* state = Open(handle);
  Log("CloseFile " + (state ? state->path : std::to_string(handle)));
  // Asked before the slot is reset, which destroys state->path. A close of an unknown handle is
  // counted too, with an empty name.
  const int error = Failure(FakeOp::kCloseFile, state ? state->path : Text());
  if (state == nullptr) return EBADF;
  handles_[handle].reset();  // a failed close still lets the handle go, as on the host
  return error;
}

int FakePlatform::ReadFile(int handle, uint8_t* buffer, uint32_t bytes, uint32_t& done) {
  done = 0;
  OpenFileState* state = Open(handle);
  if (state == nullptr) return EBADF;
  Log("ReadFile " + state->path + " " + std::to_string(bytes));
  if (const int error = Failure(FakeOp::kReadFile, state->path)) return error;
  const std::string& data = state->node->bytes;
  // At or past the end the read succeeds with done = 0. With 10 bytes and position 8, a request
  // for 4 gives 2.
  if (state->position < static_cast<int64_t>(data.size())) {
    const int64_t available = static_cast<int64_t>(data.size()) - state->position;
    done = static_cast<uint32_t>(std::min<int64_t>(available, bytes));
    std::copy_n(data.begin() + state->position, done, buffer);
    state->position += done;
  }
  return 0;
}

int FakePlatform::WriteFile(int handle, const uint8_t* buffer, uint32_t bytes, uint32_t& done) {
  done = 0;
  OpenFileState* state = Open(handle);
  if (state == nullptr) return EBADF;
  Log("WriteFile " + state->path + " " + std::to_string(bytes));
  uint32_t shortBy = 0;
  if (const int error = Failure(FakeOp::kWriteFile, state->path, &shortBy)) return error;
  if (!state->writable) return EBADF;
  std::string& data = state->node->bytes;
  uint32_t length = shortBy >= bytes ? 0 : bytes - shortBy;
  // What the disk can still take.
  const int64_t end = state->position + length;
  // Only bytes past the present end need room; overwriting is free. With 10 bytes, position 8 and
  // length 6, growth is 4; if 1 byte is free, cut is 3 and 3 bytes are written, up to size 11. A
  // full disk thus shows as a short count with a return of 0.
  const int64_t growth = end - static_cast<int64_t>(data.size());
  const int64_t room = diskCapacity - UsedBytes();
  if (growth > 0 && growth > room) {
    // Room is negative when the files already exceed diskCapacity. Taken as 0, it cuts the growth
    // alone and not the part that overwrites.
    const int64_t cut = growth - std::max<int64_t>(room, 0);
    // The cut can exceed the length when the position lies past the end, because the gap needs
    // room as well; then nothing is written.
    length = cut >= length ? 0 : static_cast<uint32_t>(length - cut);
  }
  if (length > 0) {
    // A seek past the end left a gap, which is filled with zeros here.
    if (static_cast<int64_t>(data.size()) < state->position + length) {
      data.resize(static_cast<size_t>(state->position + length), '\0');
    }
    std::copy_n(buffer, length, data.begin() + state->position);
    state->position += length;
  }
  done = length;
  return 0;
}

int FakePlatform::SeekFile(int handle, int64_t offset) {
  OpenFileState* state = Open(handle);
  if (state == nullptr) return EBADF;
  Log("SeekFile " + state->path + " " + std::to_string(offset));
  if (const int error = Failure(FakeOp::kSeekFile, state->path)) return error;
  if (offset < 0) return EINVAL;
  // May lie beyond the end. The file grows only with a later write or truncation.
  state->position = offset;
  return 0;
}

// Leaves no log line, unlike the other calls on a handle, though it is counted and can be made to
// fail.
int FakePlatform::FileSize(int handle, int64_t& size) {
  size = 0;
  OpenFileState* state = Open(handle);
  if (state == nullptr) return EBADF;
  if (const int error = Failure(FakeOp::kFileSize, state->path)) return error;
  size = static_cast<int64_t>(state->node->bytes.size());
  return 0;
}

int FakePlatform::TruncateFile(int handle) {
  OpenFileState* state = Open(handle);
  if (state == nullptr) return EBADF;
  Log("TruncateFile " + state->path + " " + std::to_string(state->position));
  if (const int error = Failure(FakeOp::kTruncateFile, state->path)) return error;
  if (!state->writable) return EBADF;
  // Cuts at the current position, or lengthens the file with zeros when the position is past the
  // end.
  state->node->bytes.resize(static_cast<size_t>(state->position), '\0');
  return 0;
}

int FakePlatform::SetFileTime(int handle, uint32_t packedTime) {
  OpenFileState* state = Open(handle);
  if (state == nullptr) return EBADF;
  Log("SetFileTime " + state->path);
  if (const int error = Failure(FakeOp::kSetFileTime, state->path)) return error;
  // The one place where an existing node's time changes; writing and truncating leave it alone.
  state->node->time = packedTime;
  return 0;
}

int FakePlatform::SetHandleAttributes(int handle, uint8_t attr) {
  OpenFileState* state = Open(handle);
  if (state == nullptr) return EBADF;
  Log("SetHandleAttributes " + state->path + " " + std::to_string(attr));
  if (const int error = Failure(FakeOp::kSetHandleAttributes, state->path)) return error;
  // Only the read-only bit reaches the host.
  state->node->attr = static_cast<uint8_t>((state->node->attr & ~kAttrReadOnly) | (attr & kAttrReadOnly));
  return 0;
}

int FakePlatform::SetFileAttributes(const Text& path, uint8_t attr) {
  const Resolved resolved = Resolve(path);
  Log("SetFileAttributes " + resolved.Key() + " " + std::to_string(attr));
  if (const int error = Failure(FakeOp::kSetFileAttributes, resolved.Key())) return error;
  Node* node = Find(path);
  if (node == nullptr || node == root_.get()) return ENOENT;
  // The read-only bit comes from attr and all others stay as they are on the node.
  node->attr = static_cast<uint8_t>((node->attr & ~kAttrReadOnly) | (attr & kAttrReadOnly));
  return 0;
}

int FakePlatform::SyncFile(int handle) {
  OpenFileState* state = Open(handle);
  if (state == nullptr) return EBADF;
  Log("SyncFile " + state->path);
  // The bytes are in memory already, so a sync leaves only its log line and its count, from which
  // the order of syncs and writes can be read.
  return Failure(FakeOp::kSyncFile, state->path);
}

int FakePlatform::SyncDirectory(const Text& path) {
  const Resolved resolved = Resolve(path);
  Log("SyncDirectory " + resolved.Key());
  if (const int error = Failure(FakeOp::kSyncDirectory, resolved.Key())) return error;
  return HasDirectory(path) ? 0 : ENOENT;
}

int FakePlatform::DeleteFile(const Text& path) {
  const Resolved resolved = Resolve(path);
  Log("DeleteFile " + resolved.Key());
  if (const int error = Failure(FakeOp::kDeleteFile, resolved.Key())) return error;
  if (!resolved.valid || resolved.upper.empty()) return ENOENT;
  Node* parent = ParentOf(root_.get(), resolved.upper);
  if (parent == nullptr) return ENOENT;
  const auto it = parent->children.find(resolved.upper.back());
  if (it == parent->children.end()) return ENOENT;
  // Directories are refused, but neither the read-only bit nor a writer's lock keeps a file from
  // being deleted.
  if (it->second->directory) return EISDIR;
  parent->children.erase(it);  // open handles keep the data, as on the host
  return 0;
}

int FakePlatform::RenameFile(const Text& from, const Text& to) {
  const Resolved source = Resolve(from);
  const Resolved target = Resolve(to);
  Log("RenameFile " + source.Key() + " " + target.Key());
  // The rule sees both paths in one string, so a name part from either the source or the target
  // matches.
  if (const int error = Failure(FakeOp::kRenameFile, source.Key() + " " + target.Key())) return error;
  if (!source.valid || !target.valid || source.upper.empty() || target.upper.empty()) return ENOENT;
  Node* sourceParent = ParentOf(root_.get(), source.upper);
  Node* targetParent = ParentOf(root_.get(), target.upper);
  if (sourceParent == nullptr || targetParent == nullptr) return ENOENT;
  const auto it = sourceParent->children.find(source.upper.back());
  if (it == sourceParent->children.end()) return ENOENT;
  // An owning copy, because erasing the source entry below would otherwise destroy the node before
  // it is put in its new place.
  std::shared_ptr<Node> node = it->second;
  const auto existing = targetParent->children.find(target.upper.back());
  Text name = Cp866Lower(target.given.back());
  if (existing != targetParent->children.end()) {
    // Both names lead to the same node, as when only the case differs: success, with the stored
    // name left unchanged.
    if (existing->second == node) return 0;
    if (existing->second->directory) return EISDIR;
    if (node->directory) return ENOTDIR;
    name = existing->second->name;  // the host's name of the replaced file stays
  }
  sourceParent->children.erase(it);
  node->name = name;
  // A replaced file loses its last place in the tree here and lives on only in handles open on it.
  targetParent->children[target.upper.back()] = node;
  return 0;
}

// Looks up one exact name, whatever its case, and expands no wildcards. For a path, the entry
// carries the stored name of the last component alone.
bool FakePlatform::FindEntry(const Text& name, uint8_t attrMask, DirEntry& entry) {
  const Node* node = nullptr;
  Text entryName;
  if (name == "." || name == "..") {
    if (currentPath_.empty()) return false;  // the root has no such entries
    node = Find(name);
    entryName = name;
  } else {
    if (name.empty()) return false;
    node = Find(name);
    if (node == nullptr || node == root_.get()) return false;
    entryName = node->name;
  }
  if (node == nullptr) return false;
  // A directory always shows the directory bit and never the archive bit, whatever its node holds.
  const uint8_t attr = node->directory ? static_cast<uint8_t>(kAttrDirectory | (node->attr & ~kAttrArchive))
                                       : node->attr;
  if (!AttributesMatch(attr, attrMask)) return false;
  entry.name = entryName;
  entry.attr = attr;
  entry.time = node->time;
  entry.size = node->directory ? 0 : static_cast<int64_t>(node->bytes.size());
  return true;
}

bool FakePlatform::SameFile(const Text& a, const Text& b) {
  const Node* nodeA = Find(a);
  // Compares nodes, so different spellings and relative paths of one file agree. Two missing files
  // are not the same.
  return nodeA != nullptr && nodeA == Find(b);
}

// ---- Directories and drives --------------------------------------------------------------

Text FakePlatform::CurrentDirectory(int drive) {
  if (drive != 0 && drive != 3) return Text();
  Text path = "C:\\";
  const Node* node = root_.get();
  for (size_t i = 0; i < currentPath_.size(); ++i) {
    const auto it = node->children.find(currentPath_[i]);
    // currentPath_ holds keys, and this walk finds the stored spelling for each. If a directory
    // has been renamed away since, the path ends before it.
    if (it == node->children.end()) break;
    node = it->second.get();
    path += (i ? "\\" : "") + node->name;
  }
  return path;
}

int FakePlatform::ChangeDirectory(const Text& path) {
  const Resolved resolved = Resolve(path);
  Log("ChangeDirectory " + resolved.Key());
  if (const int error = Failure(FakeOp::kChangeDirectory, resolved.Key())) return error;
  if (!resolved.valid) return ENOENT;
  const Node* node = Find(path);
  if (node == nullptr) return ENOENT;
  if (!node->directory) return ENOTDIR;
  // Kept as names, not as a node, so relative paths are looked up afresh from the root each time.
  currentPath_ = resolved.upper;
  return 0;
}

int FakePlatform::MakeDirectory(const Text& path) {
  const Resolved resolved = Resolve(path);
  Log("MakeDirectory " + resolved.Key());
  if (const int error = Failure(FakeOp::kMakeDirectory, resolved.Key())) return error;
  if (!resolved.valid || resolved.upper.empty()) return ENOENT;
  Node* parent = ParentOf(root_.get(), resolved.upper);
  if (parent == nullptr) return ENOENT;
  auto& slot = parent->children[resolved.upper.back()];
  // A filled slot means the name is taken, by a file or a directory alike.
  if (slot) return EEXIST;
  slot = std::make_shared<Node>();
  slot->name = Cp866Lower(resolved.given.back());
  slot->directory = true;
  slot->attr = kAttrDirectory;
  return 0;
}

int64_t FakePlatform::FreeSpace(int drive) {
  if (drive != 0 && drive != 3) return -1;
  // Queued readings are used up first, then the override answers, and only then the tree is
  // measured. A wrong drive takes no reading from the queue, and the limit applies to the measured
  // value alone.
  if (!freeSpaceReadings.empty()) {
    const int64_t reading = freeSpaceReadings.front();
    freeSpaceReadings.pop_front();
    return reading;
  }
  if (freeSpaceOverride) return *freeSpaceOverride;
  const int64_t room = std::max<int64_t>(diskCapacity - UsedBytes(), 0);
  return std::min(room, kFreeSpaceLimit);
}

int FakePlatform::DriveStatus(int drive) {
  if (drive != 0 && drive != 3) return 0x100;
  // Each queued reading answers one call; after them driveStatus answers every time.
  if (!driveStatusReadings.empty()) {
    const int status = driveStatusReadings.front();
    driveStatusReadings.pop_front();
    return status;
  }
  return driveStatus;
}

// ---- Console, environment, process -------------------------------------------------------

void FakePlatform::FlushConsole() {
  transcript_ += screen_.TakeTranscript();
}

int FakePlatform::ReadKey() {
  // Ended lines go to the transcript before the key is taken, so that it shows them ahead of
  // whatever the key brings about.
  screen_.EmitEndedLines();
  FlushConsole();
  // An empty queue answers at once, every time, so a test that queued too few keys does not wait
  // for input.
  if (keys_.empty()) return kEndOfInput;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

Text FakePlatform::Argument(int index) {
  // Arguments are numbered from 1; an index outside them gives an empty text.
  if (index < 1 || static_cast<size_t>(index) > arguments.size()) return Text();
  return arguments[static_cast<size_t>(index - 1)];
}

bool FakePlatform::GetEnvironment(const Text& name, Text& value) {
  // The name must match in case as well. When it is missing, value is left untouched.
  const auto it = environment.find(name);
  if (it == environment.end()) return false;
  value = it->second;
  return true;
}

int32_t FakePlatform::TimeOfDay() {
  if (!clockReadings.empty()) {
    const int32_t reading = clockReadings.front();
    clockReadings.pop_front();
    return reading;
  }
  const int32_t now = clock;
  // The step takes effect from the next call on and wraps at midnight: clock 8639990 with step 20
  // becomes 10. The sum is made in 64 bits so that it cannot overflow.
  clock = static_cast<int32_t>((int64_t{clock} + clockStep) % kHundredthsPerDay);
  return now;
}

void FakePlatform::Exit(int code) {
  screen_.EmitRemainingLines();
  transcript_ += screen_.TakeTranscript();
  // Thrown in place of ending the process, so the test must catch it to go on. The remaining lines
  // are taken before, since nothing after the throw runs.
  throw ProgramExit{code};
}

// ---- ScopedHost --------------------------------------------------------------------------

ScopedHost::ScopedHost(Platform& platform) : previous_(HostIfSet()) { SetHost(&platform); }

// Puts back the host found at construction, so nested scopes must end in the reverse order of
// their start.
ScopedHost::~ScopedHost() { SetHost(previous_); }

}  // namespace kavsol
