#include "linux/medium/preview_system.h"

#include <signal.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "linux/system/files.h"
#include "linux/system/paths.h"

namespace dorvane {
namespace {

namespace fs = std::filesystem;

void Fail(std::string* error, const std::string& op, const std::string& path, const std::string& reason) {
  if (error) *error = op + " " + path + ": " + reason;
}

}  // namespace

// A file open for writing: writes land in the overlay at once, where later reads see them.
class PreviewFile : public WritableFile {
 public:
  PreviewFile(PreviewSystem& system, std::string path) : system_(system), path_(std::move(path)) {}
  bool Write(std::string_view data, std::string* error) override {
    PreviewSystem::Entry* entry = system_.Overlay(path_);
    if (!entry || !entry->content) {
      Fail(error, "write", path_, "file removed while open");
      return false;
    }
    std::string& content = *entry->content;
    if (content.size() < offset_ + data.size()) content.resize(offset_ + data.size());
    content.replace(offset_, data.size(), data);
    offset_ += data.size();
    return true;
  }

 private:
  PreviewSystem& system_;
  std::string path_;
  size_t offset_ = 0;
};

PreviewSystem::PreviewSystem(GuestTree tree, std::string hostRoot)
    : tree_(std::move(tree)), hostRoot_(std::move(hostRoot)) {
  // A folder the guest names is reached through its parents, which are folders too.
  const std::set<std::string> named = tree_.directories;
  for (const std::string& folder : named) AddParents(folder);
}

void PreviewSystem::AddParents(const std::string& path) {
  for (std::string dir = ParentOf(path); dir != "/" && dir != "."; dir = ParentOf(dir)) tree_.directories.insert(dir);
}

void PreviewSystem::Place(const std::string& path, std::string content) {
  overlay_[path] = {std::move(content), 0644};
  AddParents(path);
}

void PreviewSystem::Hide(const std::string& path) { hidden_.insert(path); }

std::optional<GuestFile> PreviewSystem::Base(const std::string& path, PathStatus* status) {
  *status = PathStatus::kMissing;
  if (hidden_.count(path)) return std::nullopt;
  if (hostRoot_.empty()) {
    auto it = tree_.files.find(path);
    if (it == tree_.files.end()) return std::nullopt;
    *status = PathStatus::kExists;
    return it->second;
  }
  fs::path host = HostFile(path);
  std::error_code ec;
  fs::file_status st = fs::status(host, ec);
  if (ec || !fs::exists(st)) return std::nullopt;
  *status = PathStatus::kExists;
  if (!fs::is_regular_file(st)) {
    if (!fs::is_directory(st)) *status = PathStatus::kOtherError;  // a device or a socket: not read
    return std::nullopt;
  }
  std::ifstream in(host, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    *status = PathStatus::kOtherError;
    return std::nullopt;
  }
  return GuestFile{text.str(), static_cast<unsigned>(st.permissions()) & 07777};
}

bool PreviewSystem::IsDirectory(const std::string& path) {
  RootedPath resolved = Resolve(path);
  return resolved.error == 0 && resolved.kind == PathNode::kDirectory;
}

PreviewSystem::Entry* PreviewSystem::Overlay(const std::string& path) {
  auto it = overlay_.find(path);
  return it == overlay_.end() ? nullptr : &it->second;
}

void PreviewSystem::Touch(const std::string& path) {
  for (const std::string& p : touched_) {
    if (p == path) return;
  }
  touched_.push_back(path);
}

PathNode PreviewSystem::Node(const std::string& path) {
  if (Entry* entry = Overlay(path)) return PathNode::Of(entry->content ? PathNode::kFile : PathNode::kMissing);
  if (tree_.directories.count(path)) return PathNode::Of(PathNode::kDirectory);
  if (hidden_.count(path)) return PathNode::Of(PathNode::kMissing);
  if (hostRoot_.empty()) {
    if (tree_.files.count(path)) return PathNode::Of(PathNode::kFile);
    auto it = tree_.files.lower_bound(path + "/");
    bool holdsFiles = it != tree_.files.end() && it->first.compare(0, path.size() + 1, path + "/") == 0;
    return PathNode::Of(holdsFiles ? PathNode::kDirectory : PathNode::kMissing);
  }
  fs::path host = HostFile(path);
  std::error_code ec;
  fs::file_status st = fs::symlink_status(host, ec);
  if (st.type() == fs::file_type::not_found) return PathNode::Of(PathNode::kMissing);
  if (ec) return PathNode::Failed(ec.value());
  if (fs::is_directory(st)) return PathNode::Of(PathNode::kDirectory);
  if (!fs::is_symlink(st)) return PathNode::Of(PathNode::kFile);
  std::string target = fs::read_symlink(host, ec).string();
  if (ec) return PathNode::Failed(ec.value());
  return PathNode::Link(std::move(target));
}

RootedPath PreviewSystem::Resolve(const std::string& path, Follow follow) {
  return ResolveInRoot(path, follow, [this](const std::string& part) { return Node(part); });
}

// Only ever given a path the guest's own links no longer lead out of: the resolver's.
fs::path PreviewSystem::HostFile(const std::string& path) { return fs::path(hostRoot_) / path.substr(1); }

std::optional<std::string> PreviewSystem::Original(const std::string& given) {
  RootedPath resolved = Resolve(given);
  if (resolved.error != 0) return std::nullopt;
  const std::string& path = resolved.path;
  PathStatus status;
  std::optional<GuestFile> file = Base(path, &status);
  if (!file) return std::nullopt;
  return file->content;
}

std::optional<std::string> PreviewSystem::Current(const std::string& path) {
  std::string content;
  if (!ReadFile(path, &content, nullptr)) return std::nullopt;
  return content;
}

std::optional<unsigned> PreviewSystem::CurrentMode(const std::string& given) {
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
  if (resolved.error != 0) return resolved.error == ENOENT ? PathStatus::kMissing : PathStatus::kOtherError;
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
    Fail(error, "open", path, SystemReason(resolved.error));
    return false;
  }
  if (Entry* entry = Overlay(path)) {
    if (!entry->content) {
      Fail(error, "open", path, "no such file or directory");
      return false;
    }
    *content = *entry->content;
    return true;
  }
  PathStatus status;
  std::optional<GuestFile> file = Base(path, &status);
  if (!file) {
    if (status == PathStatus::kMissing) {
      Fail(error, "open", path, "no such file or directory");
    } else {
      Fail(error, "read", path, resolved.kind == PathNode::kDirectory ? "is a directory" : "not a regular file");
    }
    return false;
  }
  *content = file->content;
  return true;
}

bool PreviewSystem::ReadRegularFile(const std::string& path, size_t limit, std::string* content) {
  // Only regular files are held in the overlay and read from the guest, so the size decides.
  std::string text;
  if (!ReadFile(path, &text, nullptr) || text.size() > limit) return false;
  *content = std::move(text);
  return true;
}

std::unique_ptr<WritableFile> PreviewSystem::OpenForWrite(const std::string& given, OpenMode how, unsigned mode,
                                                          std::string* error) {
  RootedPath resolved = Resolve(given);  // a link in the file's place is followed
  const std::string& path = resolved.path;
  if (resolved.error != 0 && resolved.error != ENOENT) {
    Fail(error, "open", path, SystemReason(resolved.error));
    return nullptr;
  }
  if (!IsDirectory(ParentOf(path))) {
    Fail(error, "open", path, "no such file or directory");
    return nullptr;
  }
  if (resolved.kind == PathNode::kDirectory) {
    Fail(error, "open", path, "is a directory");
    return nullptr;
  }
  bool exists = Stat(path) == PathStatus::kExists;
  if (how == OpenMode::kExclusive && exists) {
    Fail(error, "open", path, "file exists");
    return nullptr;
  }
  Entry entry;
  if (exists) {
    entry.content = how == OpenMode::kTruncate ? "" : Current(path).value_or("");
    entry.mode = CurrentMode(path).value_or(mode);
  } else {
    entry.content = "";
    entry.mode = mode & ~umask & 07777;
  }
  overlay_[path] = entry;
  events.push_back({GuestEvent::kWrite, {}, 0, given, path == given ? "" : path, entry.mode});
  Touch(path);
  return std::make_unique<PreviewFile>(*this, path);
}

bool PreviewSystem::ReplaceFile(const std::string& given, std::string_view content, std::string* error) {
  RootedPath resolved = Resolve(given);
  const std::string& path = resolved.path;
  if (resolved.error != 0 && resolved.error != ENOENT) {
    Fail(error, "create", path, SystemReason(resolved.error));
    return false;
  }
  if (!IsDirectory(ParentOf(path))) {
    Fail(error, "create", path, "no such file or directory");
    return false;
  }
  unsigned mode = Stat(path) == PathStatus::kExists ? CurrentMode(path).value_or(0644) : 0644;
  overlay_[path] = {std::string(content), mode};
  events.push_back({GuestEvent::kWrite, {}, 0, given, path == given ? "" : path, mode});
  Touch(path);
  return true;
}

bool PreviewSystem::InstallFile(const std::string& path, std::string_view content, unsigned mode,
                                std::string* error) {
  // Whatever stood in the file's place, a link included, is replaced: only the folder is resolved.
  const std::string target = Resolve(path, Follow::kAllButLast).path;
  if (!IsDirectory(ParentOf(target))) {
    Fail(error, "create", path, "no such file or directory");
    return false;
  }
  overlay_[target] = {std::string(content), mode};
  events.push_back({GuestEvent::kWrite, {}, 0, path, target == path ? "" : target, mode});
  Touch(target);
  return true;
}

bool PreviewSystem::Remove(const std::string& given, std::string* error) {
  const std::string path = Resolve(given, Follow::kAllButLast).path;  // the link itself
  if (Stat(path) != PathStatus::kExists || IsDirectory(path)) {
    Fail(error, "remove", path, "no such file or directory");
    return false;
  }
  overlay_[path] = {std::nullopt, 0};
  events.push_back({GuestEvent::kRemove, {}, 0, path, "", 0});
  Touch(path);
  return true;
}

bool PreviewSystem::Chmod(const std::string& given, unsigned mode, std::string* error) {
  const std::string path = Resolve(given).path;
  if (Stat(path) != PathStatus::kExists) {
    Fail(error, "chmod", path, "no such file or directory");
    return false;
  }
  if (!IsDirectory(path)) {
    overlay_[path] = {Current(path).value_or(""), mode};
    Touch(path);
  }
  events.push_back({GuestEvent::kChmod, {}, 0, path, "", mode});
  return true;
}

bool PreviewSystem::Symlink(const std::string& target, const std::string& link, std::string* error) {
  if (Stat(link) == PathStatus::kExists) {
    Fail(error, "symlink", link, "file exists");
    return false;
  }
  overlay_[link] = {"-> " + target, 0777};
  events.push_back({GuestEvent::kSymlink, {}, 0, link, target, 0});
  Touch(link);
  return true;
}

bool PreviewSystem::MakeDirectory(const std::string& given, unsigned mode, std::string* error) {
  RootedPath resolved = Resolve(given, Follow::kAllButLast);  // a link in its place is not followed
  const std::string& path = resolved.path;
  if (!IsDirectory(ParentOf(path))) {
    Fail(error, "mkdir", path, "no such file or directory");
    return false;
  }
  if (resolved.error != ENOENT) {
    Fail(error, "mkdir", path, resolved.error == 0 ? "file exists" : SystemReason(resolved.error));
    return false;
  }
  tree_.directories.insert(path);
  events.push_back({GuestEvent::kMakeDirectory, {}, 0, path, "", mode});
  return true;
}

bool PreviewSystem::ListDirectory(const std::string& given, std::vector<std::string>* names) {
  RootedPath resolved = Resolve(given);
  if (resolved.error != 0 || resolved.kind != PathNode::kDirectory) return false;
  const std::string& path = resolved.path;
  const std::string prefix = path == "/" ? "/" : path + "/";
  std::set<std::string> found;
  auto addChild = [&](const std::string& inside) {
    if (inside.size() <= prefix.size() || inside.compare(0, prefix.size(), prefix) != 0) return;
    std::string rest = inside.substr(prefix.size());
    found.insert(rest.substr(0, rest.find('/')));
  };
  if (hostRoot_.empty()) {
    for (const auto& [file, content] : tree_.files) addChild(file);
  } else {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(HostFile(path), ec)) {
      found.insert(entry.path().filename().string());
    }
  }
  for (const std::string& dir : tree_.directories) addChild(dir);
  for (const auto& [file, entry] : overlay_) {
    if (entry.content) {
      addChild(file);
    } else if (ParentOf(file) == path) {
      found.erase(fs::path(file).filename().string());
    }
  }
  for (const std::string& hidden : hidden_) {
    if (ParentOf(hidden) == path) found.erase(fs::path(hidden).filename().string());
  }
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
    if (tree_.programs.count(name)) return "/usr/bin/" + name;
    return std::nullopt;
  }
  // The guest's services get the usual search path, not the one of the machine the preview runs on.
  for (const std::string& path : SearchCandidates(name, kDefaultSearchPath)) {
    RootedPath resolved = Resolve(path);
    std::error_code ec;
    if (resolved.error == 0 && fs::is_regular_file(HostFile(resolved.path), ec)) return path;
  }
  return std::nullopt;
}

ProgramResult PreviewSystem::RunProgram(const ProgramCall& call) {
  events.push_back({GuestEvent::kRun, call, 0, "", "", 0});
  ProgramResult result;
  result.started = true;  // every program succeeds and prints nothing
  return result;
}

void PreviewSystem::Request(const std::string& what, const std::string& arg) {
  events.push_back({GuestEvent::kRequest, {what, {arg}, std::nullopt, false}, 0, "", "", 0});
}

bool PreviewSystem::SetRunningHostName(const std::string& name, std::string*) {
  Request("sethostname", name);
  return true;
}

bool PreviewSystem::Unmount(const std::string& path, std::string*) {
  Request("umount", path);
  return true;
}

void PreviewSystem::EjectDrive(const std::string& device) { Request("eject", device); }

void PreviewSystem::Sleep(int seconds) {
  events.push_back({GuestEvent::kSleep, {}, seconds, "", "", 0});
  clock += seconds;
  if (clock > sleepBudget) throw PreviewStopped{"the pass was still waiting after " + std::to_string(clock) + " s"};
}

bool PreviewSystem::ListInterfaces(std::vector<Interface>* list) {
  ++enumerations;
  *list = interfaces;
  return true;
}

int PreviewSystem::WaitForTerminationSignal() { return SIGTERM; }

void PreviewSystem::Exit(int status) {
  throw PreviewStopped{"the agent would end with exit status " + std::to_string(status)};
}

}  // namespace dorvane
