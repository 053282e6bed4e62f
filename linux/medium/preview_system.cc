/*
 * Keeps a pass's changes in a layer over the guest's files, which come from a built-in tree or a
 * host folder and are themselves left as they were. A path is first resolved through Node, which
 * asks the overlay before the guest, so later calls see earlier changes. Changing calls check the
 * place, the read-only folders and what already stands there, and only then store the change and
 * append an event; a refused call thus leaves no trace. Programs, requests and waits are recorded
 * by Keep and not carried out.
 */
#include "linux/medium/preview_system.h"

#include <cerrno>

#include "linux/system/files.h"
#include "linux/system/paths.h"

namespace dorvane {
namespace {

// A null `error` means that the caller does not want the reason, as in Current and
// ReadRegularFile.
void Fail(std::string* error, const std::string& op, const std::string& path, const std::string& reason) {
  if (error) *error = op + " " + path + ": " + reason;
}

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole name comes back.
std::string LastPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// A file open for writing: writes land in the overlay at once, where later reads see them.
class PreviewFile : public WritableFile {
 public:
  PreviewFile(PreviewSystem& system, std::string path) : system_(system), path_(std::move(path)) {}
  bool Write(std::string_view data, std::string* error) override {
    // Looked up again for each write, not kept from the opening, so a file that was removed or
    // replaced by a link in between is noticed: such an entry has no content.
    PreviewSystem::Entry* entry = system_.Overlay(path_);
    if (!entry || !entry->content) {
      Fail(error, "write", path_, "file removed while open");
      return false;
    }
    std::string& content = *entry->content;
    // Grows the content first, so the offset stays inside it even if another open has emptied the
    // file; a gap is filled with zero bytes. With 5 bytes held, offset 3 and 4 new bytes, the size
    // becomes 7 and bytes 3 to 6 are replaced.
    if (content.size() < offset_ + data.size()) content.resize(offset_ + data.size());
    content.replace(offset_, data.size(), data);
    offset_ += data.size();
    return true;
  }

 private:
  // A reference, so the file must not outlive the system that opened it.
  PreviewSystem& system_;
  std::string path_;
  // Each open file has its own position, starting at the front even when the old content was kept:
  // writing "XY" over "abcdef" gives "XYcdef".
  size_t offset_ = 0;
};

PreviewSystem::PreviewSystem(GuestTree tree, std::string hostRoot)
    : tree_(std::move(tree)), hostRoot_(std::move(hostRoot)) {
  sleepBudget = 3600;  // a pass still waiting after an hour of waits has left its path
  // A folder the guest names is reached through its parents, which are folders too.
  const std::set<std::string> named = tree_.directories;
  // Walks a copy because AddParents inserts into tree_.directories itself.
  for (const std::string& folder : named) AddParents(folder);
}

void PreviewSystem::AddParents(const std::string& path) {
  // For "/etc/a/b" this adds "/etc/a" and "/etc". It stops at the root, or at "." for a relative
  // path, where going up leads no further.
  for (std::string dir = ParentOf(path); dir != "/" && dir != "."; dir = ParentOf(dir)) tree_.directories.insert(dir);
}

void PreviewSystem::Place(const std::string& path, std::string content) {
  // Records no event and does not call Touch: this is the state before the pass, so it must not
  // show among the steps or the written files.
  overlay_[path] = {std::move(content), 0644, std::nullopt};
  AddParents(path);
}

// Hides only the guest's own file. One written there during the pass lands in the overlay, which
// is asked first, and can be read.
void PreviewSystem::Hide(const std::string& path) { hidden_.insert(path); }

// The guest's own file, whatever the pass has done to it: the overlay is not consulted. When
// nothing is returned, `status` tells a missing file from one that exists but has no content to
// give.
std::optional<GuestFile> PreviewSystem::Base(const std::string& path, PathStatus* status) {
  *status = PathStatus::kMissing;
  if (hidden_.count(path)) return std::nullopt;
  if (hostRoot_.empty()) {
    auto it = tree_.files.find(path);
    if (it == tree_.files.end()) return std::nullopt;
    *status = PathStatus::kExists;
    return it->second;
  }
  GuestFile file;
  int err = ReadWholeRegularHostFile(HostFile(path), &file.content, &file.mode);
  // ENOTDIR means that a part on the way is a file, so nothing can exist below it, which is the
  // same as missing.
  if (err == ENOENT || err == ENOTDIR) return std::nullopt;
  // A folder exists but is no file; a device or a socket is not read.
  *status = err == 0 || err == EISDIR ? PathStatus::kExists : PathStatus::kOtherError;
  if (err != 0) return std::nullopt;
  return file;
}

bool PreviewSystem::IsDirectory(const std::string& path) {
  RootedPath resolved = Resolve(path);
  return resolved.error == 0 && resolved.kind == PathNode::kDirectory;
}

PreviewSystem::Entry* PreviewSystem::Overlay(const std::string& path) {
  auto it = overlay_.find(path);
  // Null means that the pass has no entry for the path. An entry may still stand for a removal, so
  // callers look at its content or link too. The pointer holds until that entry is erased, as
  // MakeDirectory may do.
  return it == overlay_.end() ? nullptr : &it->second;
}

void PreviewSystem::Touch(const std::string& path) {
  // Keeps the order of the first touch and no duplicates; the preview lists its files in this
  // order.
  for (const std::string& p : touched_) {
    if (p == path) return;
  }
  touched_.push_back(path);
}

PathNode PreviewSystem::Node(const std::string& path) {
  // The overlay decides first, so a removal hides the guest's file and a link replaces it. The
  // link is only reported here; following it is the resolver's work.
  if (Entry* entry = Overlay(path)) {
    if (entry->link) return PathNode::Link(*entry->link);
    return PathNode::Of(entry->content ? PathNode::kFile : PathNode::kMissing);
  }
  if (tree_.directories.count(path)) return PathNode::Of(PathNode::kDirectory);
  if (hidden_.count(path)) return PathNode::Of(PathNode::kMissing);
  if (hostRoot_.empty()) {
    if (tree_.files.count(path)) return PathNode::Of(PathNode::kFile);
    // The tree need not name a folder that holds files. Paths are sorted, so the first one not
    // below "/etc/" shows whether "/etc" has any: "/etc/hosts" does. For "/et" the search may land
    // on "/etc/hosts" too, but the prefix "/et/" does not match, so it is missing.
    auto it = tree_.files.lower_bound(path + "/");
    bool holdsFiles = it != tree_.files.end() && it->first.compare(0, path.size() + 1, path + "/") == 0;
    return PathNode::Of(holdsFiles ? PathNode::kDirectory : PathNode::kMissing);
  }
  return HostNode(HostFile(path));
}

RootedPath PreviewSystem::Resolve(const std::string& path, Follow follow) {
  // Going through Node for each part makes links of the guest and links made during the pass
  // behave alike.
  return ResolveInRoot(path, follow, [this](const std::string& part) { return Node(part); });
}

// Only ever given a path the guest's own links no longer lead out of: the resolver's.
std::string PreviewSystem::HostFile(const std::string& path) { return hostRoot_ + path; }

bool PreviewSystem::Reach(const std::string& given, Follow follow, const char* op, std::string* error,
                          RootedPath* place) {
  RootedPath resolved = Resolve(given, follow);
  // A copy, because clearing it only lets the call succeed: `place` keeps the ENOENT, and the
  // callers take place.error == 0 to mean that something already stands there.
  int err = resolved.error;
  // Only the last part may be missing, in a folder that is there: that is where the operation makes it.
  if (err == ENOENT && !resolved.path.empty() && IsDirectory(ParentOf(resolved.path))) err = 0;
  if (err != 0) {
    Fail(error, op, given, SystemReason(err));
    return false;
  }
  *place = std::move(resolved);
  return true;
}

std::string PreviewSystem::ResolvePath(const std::string& path) {
  RootedPath resolved = Resolve(path);
  // An empty text stands for every failure, a missing file included.
  return resolved.error == 0 ? resolved.path : "";
}

std::optional<std::string> PreviewSystem::Original(const std::string& given) {
  RootedPath resolved = Resolve(given);
  if (resolved.error != 0) return std::nullopt;
  const std::string& path = resolved.path;
  PathStatus status;
  // The path is resolved with the pass's links in force, but the content comes from below the
  // overlay: this is the "before" side of a diff.
  std::optional<GuestFile> file = Base(path, &status);
  if (!file) return std::nullopt;
  return file->content;
}

std::optional<std::string> PreviewSystem::Current(const std::string& path) {
  std::string content;
  if (!ReadFile(path, &content, nullptr)) return std::nullopt;
  return content;
}

std::optional<std::string> PreviewSystem::CurrentLink(const std::string& path) {
  // Looks up the path exactly as given, without resolving it, so it must be the one Touch
  // recorded. A link of the guest's own that was left alone gives nothing.
  Entry* entry = Overlay(path);
  if (!entry) return std::nullopt;
  return entry->link;
}

std::optional<unsigned> PreviewSystem::CurrentMode(const std::string& given) {
  // A folder gives nothing, since neither the overlay nor Base holds a mode for one.
  RootedPath resolved = Resolve(given);
  if (resolved.error != 0) return std::nullopt;
  const std::string& path = resolved.path;
  if (Entry* entry = Overlay(path)) {
    if (!entry->content) return std::nullopt;
    return entry->mode;
  }
  PathStatus status;
  std::optional<GuestFile> file = Base(path, &status);
  if (!file) return std::nullopt;
  return file->mode;
}

PathStatus PreviewSystem::Stat(const std::string& given) {
  RootedPath resolved = Resolve(given);
  // Only a missing path counts as missing; other failures stay apart, so the caller does not take
  // them for a free place.
  if (resolved.error != 0) return resolved.error == ENOENT ? PathStatus::kMissing : PathStatus::kOtherError;
  // An entry found here is a present file: a removed one would already have failed to resolve.
  if (resolved.kind == PathNode::kDirectory || Overlay(resolved.path)) return PathStatus::kExists;
  // A file of the guest's own: one that is not regular, or cannot be read, is not taken for one that is.
  PathStatus status;
  Base(resolved.path, &status);
  return status;
}

bool PreviewSystem::ReadFile(const std::string& given, std::string* content, std::string* error) {
  RootedPath resolved = Resolve(given);
  const std::string& path = resolved.path;
  if (resolved.error != 0) {
    // Messages name the path the agent asked for, not where its links led.
    Fail(error, "open", given, SystemReason(resolved.error));
    return false;
  }
  if (Entry* entry = Overlay(path)) {
    if (!entry->content) {
      Fail(error, "open", given, "no such file or directory");
      return false;
    }
    *content = *entry->content;
    return true;
  }
  PathStatus status;
  std::optional<GuestFile> file = Base(path, &status);
  if (!file) {
    if (status == PathStatus::kMissing) {
      Fail(error, "open", given, "no such file or directory");
    } else {
      Fail(error, "read", given, resolved.kind == PathNode::kDirectory ? "is a directory" : "not a regular file");
    }
    return false;
  }
  *content = file->content;
  return true;
}

bool PreviewSystem::ReadRegularFile(const std::string& path, size_t limit, std::string* content) {
  // Only regular files are held in the overlay and read from the guest, so the size decides.
  std::string text;
  // A file of exactly `limit` bytes still passes, and `content` is left untouched on refusal.
  if (!ReadFile(path, &text, nullptr) || text.size() > limit) return false;
  *content = std::move(text);
  return true;
}

std::unique_ptr<WritableFile> PreviewSystem::OpenForWrite(const std::string& given, OpenMode how, unsigned mode,
                                                          std::string* error) {
  // A link in the file's place is followed, but refused by an exclusive open, wherever it leads.
  RootedPath place;
  if (!Reach(given, how == OpenMode::kExclusive ? Follow::kAllButLast : Follow::kAll, "open", error, &place)) {
    return nullptr;
  }
  const std::string& path = place.path;
  bool exists = place.error == 0;
  if (ReadOnly(path, "open", given, error)) return nullptr;
  if (exists && how == OpenMode::kExclusive) {
    Fail(error, "open", given, "file exists");
    return nullptr;
  }
  if (exists && place.kind == PathNode::kDirectory) {
    Fail(error, "open", given, "is a directory");
    return nullptr;
  }
  Entry entry;
  if (exists) {
    // An overlay entry hides the guest's file entirely, so unless the open truncates, the old
    // content has to be copied in or it would be lost to later reads.
    entry.content = how == OpenMode::kTruncate ? "" : Current(path).value_or("");
    // As with open on Linux, `mode` matters only for a new file; an existing one keeps its own.
    entry.mode = CurrentMode(path).value_or(mode);
  } else {
    entry.content = "";
    // With a umask of 022, a requested 0666 becomes 0644.
    entry.mode = mode & ~umask & 07777;
  }
  // Stored at the opening, so the file exists, or is emptied, even if nothing is ever written to
  // it.
  overlay_[path] = entry;
  // One event for the opening, however many writes follow. The target stays empty when no link
  // changed the path.
  events.push_back({GuestEvent::kWrite, {}, 0, given, path == given ? "" : path, entry.mode});
  Touch(path);
  return std::make_unique<PreviewFile>(*this, path);
}

bool PreviewSystem::ReadOnly(const std::string& path, const char* op, const std::string& given,
                             std::string* error) const {
  for (const std::string& folder : readOnly) {
    // The added slash keeps the match to whole names: "/opt" covers "/opt/dorvane/log.log" but not
    // "/optional". The root already ends in one. Callers pass the resolved path, so what counts is
    // where a file really lies.
    if (path == folder || path.starts_with(folder == "/" ? folder : folder + "/")) {
      Fail(error, op, given, SystemReason(EROFS));
      return true;
    }
  }
  return false;
}

// The whole file is put in its place, as a rename would put it: `path` is where, `given` the agent's name.
void PreviewSystem::PutFile(const std::string& given, const std::string& path, std::string_view content,
                            unsigned mode) {
  // Replaces the whole entry, so a link or a removal mark that stood there is gone.
  overlay_[path] = {std::string(content), mode, std::nullopt};
  events.push_back({GuestEvent::kWrite, {}, 0, given, path == given ? "" : path, mode});
  Touch(path);
}

bool PreviewSystem::ReplaceFile(const std::string& given, std::string_view content, std::string* error) {
  // As on the machine: the file a link leads to when it resolves, otherwise the path as it stands, a
  // link to nothing or round in a loop replaced.
  RootedPath place = Resolve(given);
  // The second attempt runs only when following the links failed. It resolves again without
  // following the last part, so `place` then names the link itself.
  if (place.error != 0 && !Reach(given, Follow::kAllButLast, "create", error, &place)) return false;
  if (ReadOnly(place.path, "create", given, error)) return false;
  if (place.error == 0 && place.kind == PathNode::kDirectory) {
    Fail(error, "write", given, "is a directory");
    return false;
  }
  // An existing file keeps its mode, while a new file, or one that replaces a broken link, gets
  // 0644.
  unsigned mode = place.error == 0 && place.kind == PathNode::kFile ? CurrentMode(place.path).value_or(0644) : 0644;
  PutFile(given, place.path, content, mode);
  return true;
}

bool PreviewSystem::InstallFile(const std::string& given, std::string_view content, unsigned mode,
                                std::string* error) {
  // Whatever stood in the file's place, a link included, is replaced: only the folder is resolved.
  RootedPath place;
  if (!Reach(given, Follow::kAllButLast, "create", error, &place)) return false;
  if (ReadOnly(place.path, "create", given, error)) return false;
  if (place.error == 0 && place.kind == PathNode::kDirectory) {
    Fail(error, "write", given, "is a directory");
    return false;
  }
  // Sets the mode as asked, without the umask that OpenForWrite applies and without regard to an
  // earlier file's mode.
  PutFile(given, place.path, content, mode);
  return true;
}

bool PreviewSystem::Remove(const std::string& given, std::string* error) {
  RootedPath place = Resolve(given, Follow::kAllButLast);  // a link itself, not where it leads
  if (place.error != 0) {
    Fail(error, "remove", given, SystemReason(place.error));
    return false;
  }
  if (ReadOnly(place.path, "remove", given, error)) return false;
  // Like rm without -r: an empty folder goes too.
  std::vector<std::string> names;
  // A folder that cannot be listed is refused just like one that still has names in it.
  if (place.kind == PathNode::kDirectory && (!ListDirectory(place.path, &names) || !names.empty())) {
    Fail(error, "remove", given, "is a directory");
    return false;
  }
  tree_.directories.erase(place.path);
  // An entry with neither content nor link marks the path as removed. The guest's own copy stays
  // where it is, and without this mark later reads would find it again.
  overlay_[place.path] = {std::nullopt, 0, std::nullopt};
  events.push_back({GuestEvent::kRemove, {}, 0, place.path, "", 0});
  Touch(place.path);
  return true;
}

bool PreviewSystem::Chmod(const std::string& given, unsigned mode, std::string* error) {
  RootedPath resolved = Resolve(given);
  if (resolved.error != 0) {
    Fail(error, "chmod", given, SystemReason(resolved.error));
    return false;
  }
  const std::string& path = resolved.path;
  if (ReadOnly(path, "chmod", given, error)) return false;
  // An entry holds content and mode together, so the current content is copied in with the new
  // mode. A folder has no place for a mode here: its change shows only as an event.
  if (resolved.kind != PathNode::kDirectory) {
    overlay_[path] = {Current(path).value_or(""), mode, std::nullopt};
    Touch(path);
  }
  events.push_back({GuestEvent::kChmod, {}, 0, path, "", mode});
  return true;
}

bool PreviewSystem::Symlink(const std::string& target, const std::string& link, std::string* error) {
  RootedPath place;
  if (!Reach(link, Follow::kAllButLast, "symlink", error, &place)) return false;
  if (ReadOnly(place.path, "symlink", link, error)) return false;
  // The last part is not followed, so a link that leads nowhere also counts as existing.
  if (place.error == 0) {
    Fail(error, "symlink", link, "file exists");
    return false;
  }
  // The target is stored as given, neither resolved nor checked: a link may point to nothing.
  overlay_[place.path] = {std::nullopt, 0777, target};
  events.push_back({GuestEvent::kSymlink, {}, 0, link, target, 0});
  Touch(place.path);
  return true;
}

bool PreviewSystem::MakeDirectory(const std::string& given, unsigned mode, std::string* error) {
  RootedPath place;
  if (!Reach(given, Follow::kAllButLast, "mkdir", error, &place)) return false;  // a link in its place stays
  if (ReadOnly(place.path, "mkdir", given, error)) return false;
  if (place.error == 0) {
    Fail(error, "mkdir", given, "file exists");
    return false;
  }
  // Node asks the overlay before the folders, so a removal mark left here would keep the new
  // folder missing.
  overlay_.erase(place.path);  // a file or a folder removed before
  tree_.directories.insert(place.path);
  // The mode is recorded only in the event. Touch is not called, so folders do not appear among
  // the written files.
  events.push_back({GuestEvent::kMakeDirectory, {}, 0, place.path, "", mode});
  return true;
}

bool PreviewSystem::ListDirectory(const std::string& given, std::vector<std::string>* names) {
  RootedPath resolved = Resolve(given);
  if (resolved.error != 0 || resolved.kind != PathNode::kDirectory) return false;
  const std::string& path = resolved.path;
  // The root already ends in a slash; adding another would match no path.
  const std::string prefix = path == "/" ? "/" : path + "/";
  std::set<std::string> found;
  auto addChild = [&](const std::string& inside) {
    // Skips the folder itself and whatever lies outside it, then keeps only the next part: under
    // "/etc/", "/etc/apt/sources.list" gives "apt". The set merges repeats.
    if (inside.size() <= prefix.size() || inside.compare(0, prefix.size(), prefix) != 0) return;
    std::string rest = inside.substr(prefix.size());
    found.insert(rest.substr(0, rest.find('/')));
  };
  if (hostRoot_.empty()) {
    for (const auto& [file, content] : tree_.files) addChild(file);
  } else {
    std::vector<std::string> own;
    if (ListHostDirectory(HostFile(path), &own)) found.insert(own.begin(), own.end());
  }
  for (const std::string& dir : tree_.directories) addChild(dir);
  // Comes after the guest's own names, so that a removal has something to erase. A removal further
  // down does not take a name from this folder, hence the check of the parent.
  for (const auto& [file, entry] : overlay_) {
    if (entry.Present()) {
      addChild(file);
    } else if (ParentOf(file) == path) {
      found.erase(LastPart(file));
    }
  }
  for (const std::string& hidden : hidden_) {
    if (ParentOf(hidden) == path) found.erase(LastPart(hidden));
  }
  // Names come out sorted and without repeats; on failure the caller's list is not changed.
  names->assign(found.begin(), found.end());
  return true;
}

bool PreviewSystem::ProbeDevice(const std::string& path) { return Stat(path) == PathStatus::kExists; }

bool PreviewSystem::ExecutablePath(std::string* path, std::string*) {
  *path = executablePath;
  return true;
}

std::optional<std::string> PreviewSystem::FindProgram(const std::string& name) {
  if (hostRoot_.empty()) {
    // A built-in guest knows only program names, so a folder is put in front to give callers a
    // full path.
    if (tree_.programs.count(name)) return "/usr/bin/" + name;
    return std::nullopt;
  }
  // The guest's services get the usual search path, not the one of the machine the preview runs on.
  for (const std::string& path : SearchCandidates(name, kDefaultSearchPath)) {
    // Links are followed inside the guest to see whether a file is there, but the path returned is
    // the one on the search path, not where it leads.
    RootedPath resolved = Resolve(path);
    if (resolved.error == 0 && IsRegularHostFile(HostFile(resolved.path))) return path;
  }
  return std::nullopt;
}

ProgramResult PreviewSystem::Keep(const RecordedAct& act) {
  switch (act.kind) {
    case RecordedAct::kRun:
      events.push_back({GuestEvent::kRun, act.call, 0, "", "", 0});
      break;
    case RecordedAct::kRequest:
      events.push_back({GuestEvent::kRequest, act.call, 0, "", "", 0});
      break;
    case RecordedAct::kSleep:
      events.push_back({GuestEvent::kSleep, {}, act.seconds, "", "", 0});
      break;
  }
  // Nothing was run: the result says that it started, and its other fields keep their defaults.
  ProgramResult result;
  result.started = true;
  return result;
}

void PreviewSystem::Stop(std::optional<int> exitStatus) {
  // Throwing is the way out of the pass from any depth: it unwinds cloudInit up to RunPreview,
  // which keeps the reason. A status means that the agent would end itself; none means that it
  // waited too long.
  if (exitStatus) throw PreviewStopped{"the agent would end with exit status " + std::to_string(*exitStatus)};
  throw PreviewStopped{"the pass was still waiting after " + std::to_string(clock) + " s"};
}

}  // namespace dorvane
