#include "linux/service/service.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "linux/service/commands.h"
#include "linux/service/init_rows.h"
#include "linux/service/unit_files.h"
#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr unsigned kScriptMode = 0755;
constexpr const char* kStartLinkDirs[] = {"/etc/rc2.d/", "/etc/rc3.d/", "/etc/rc4.d/", "/etc/rc5.d/"};
constexpr const char* kKillLinkDirs[] = {"/etc/rc0.d/", "/etc/rc1.d/", "/etc/rc6.d/"};
constexpr const char* kStartLinkPrefix = "S50";
constexpr const char* kKillLinkPrefix = "K02";
constexpr unsigned kFolderMode = 0755;
// runsv's supervise folder, and a log service's own, sit inside the service folder.
constexpr int kServiceFolderDepth = 3;
// Longer than runsvdir takes to find a service enabled a moment ago and start its runsv.
constexpr int kStartWaitSeconds = 7;

// The kernel's path of the running executable, with every symbolic link in it resolved.
// Where /proc is not mounted (a chroot of an image being built), the path the agent was started by
// serves when it is absolute.
bool ResolvedExecutablePath(std::string* path, std::string* error) {
  std::string reported;
  if (!Sys().ExecutablePath(&reported, error)) {
    reported = Sys().StartedAs();
    if (!reported.starts_with('/')) return false;
  }
  *path = Sys().ResolvePath(reported);
  if (path->empty()) {
    *error = "resolve " + reported + ": cannot resolve symbolic links";
    return false;
  }
  return true;
}

// Whether the folder holding `path` lists its name, a dangling link included; nothing when that folder
// cannot be listed.
std::optional<bool> ListedIn(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::vector<std::string> names;
  if (!Sys().ListDirectory(path.substr(0, slash), &names)) return std::nullopt;
  return std::find(names.begin(), names.end(), path.substr(slash + 1)) != names.end();
}

bool Listed(const std::string& path) { return ListedIn(path).value_or(false); }

// True when the folder holding `path` can be listed and no longer lists its name.
bool Gone(const std::string& path) { return ListedIn(path) == false; }

// How often a folder is listed and emptied again before its removal counts as failed.
constexpr int kRemoveRounds = 3;

// Removes `path` and, where it is a folder, what it holds, `depth` levels down at most. A link is
// removed itself: its removal succeeds before anything could look through it. runsv may still write
// its status into the folder while it goes (status.new renamed to status): an entry inside that went
// meanwhile counts as removed, and a folder that gained one is emptied again. A missing `path` itself
// stays a failure.
bool RemoveTree(const std::string& path, int depth, std::string* error, bool inside = false) {
  for (int round = 0; round < kRemoveRounds; ++round) {
    if (Sys().Remove(path)) return true;
    if (inside && Gone(path)) return true;
    std::vector<std::string> names;
    if (depth > 0 && Sys().ListDirectory(path, &names)) {
      for (const std::string& name : names) {
        if (!RemoveTree(path + "/" + name, depth - 1, error, true)) return false;
      }
    }
  }
  return Sys().Remove(path, error) || (inside && Gone(path));
}

ServiceError RunAll(const std::vector<ManagerCommand>& commands) {
  for (const ManagerCommand& command : commands) {
    if (ServiceError error = RunManagerCommand(command)) return error;
  }
  return std::nullopt;
}

}  // namespace

Registration Service::Row() const { return RowOf(init_).registration(config_, running_); }

std::string Service::FilePath() const { return Row().path; }

std::vector<std::string> Service::RunLevelLinks() const {
  std::vector<std::string> links;
  for (const char* dir : kStartLinkDirs) links.push_back(dir + (kStartLinkPrefix + config_.name));
  for (const char* dir : kKillLinkDirs) links.push_back(dir + (kKillLinkPrefix + config_.name));
  return links;
}

ServiceError Service::Install() {
  const Registration row = Row();
  const std::string& guarded = row.folder.empty() ? row.path : row.folder;
  if (Sys().Stat(guarded) == PathStatus::kExists) return "Init already exists: " + guarded;
  // Everything that can fail before a file is made comes first: a failed install leaves nothing.
  std::string error;
  std::string executable;
  if (!ResolvedExecutablePath(&executable, &error)) return error;

  if (!row.folder.empty() && !Sys().MakeDirectory(row.folder, kFolderMode, &error)) return error;
  // Created exclusively: whatever else sits at the path, a dangling link included, is never followed.
  std::unique_ptr<WritableFile> file = Sys().OpenForWrite(row.path, OpenMode::kExclusive, row.creationMode, &error);
  if (!file) return error;
  if (row.scriptMode == ScriptMode::kBeforeContent && !Sys().Chmod(row.path, kScriptMode, &error)) return error;
  if (!file->Write(row.render(config_, executable), &error)) return error;
  file.reset();

  if (row.scriptMode == ScriptMode::kAfterContent && !Sys().Chmod(row.path, kScriptMode, &error)) return error;
  if (row.runLevelLinks) {
    for (const std::string& link : RunLevelLinks()) {
      Sys().Symlink(row.path, link);  // a missing run-level directory or a name already taken is passed over
    }
  }
  if (!row.enableLink.empty()) {
    if (row.makeLinkFolder) Sys().MakeDirectory(row.enableLink.substr(0, row.enableLink.rfind('/')), kFolderMode);
    if (!Sys().Symlink(row.enableTarget, row.enableLink, &error)) return error;
  }
  return RunAll(row.install);
}

ServiceError Service::Uninstall() {
  const Registration row = Row();
  for (const ManagerCommand& command : row.uninstallFirst) RunManagerCommand(command);
  if (ServiceError error = RunAll(row.uninstallBefore)) return error;
  std::string error;
  // A link already gone, taken away by hand to disable the service, is passed over.
  if (!row.enableLink.empty() && !Sys().Remove(row.enableLink, &error) && Listed(row.enableLink)) return error;
  if (!row.folder.empty()) {
    if (!RemoveTree(row.folder, kServiceFolderDepth, &error)) return error;
  } else if (!Sys().Remove(row.path, &error)) {
    return error;
  }
  return RunAll(row.uninstallAfter);
}

ServiceError Service::Start() {
  // The package scripts start the agent after installing it; in an image being built that fails.
  if (!running_) return std::string(InitSystemName(init_)) + " is not running";
  const Registration row = Row();
  for (int waited = 0; !row.startWaitsFor.empty() && waited < kStartWaitSeconds &&
                       Sys().Stat(row.startWaitsFor) != PathStatus::kExists;
       ++waited) {
    Sys().Sleep(1);
  }
  return RunManagerCommand(row.start);
}

ServiceError Service::Stop() { return RunManagerCommand(Row().stop); }

std::optional<Service> NewService(const ServiceConfig& config, std::string* error) {
  if (config.name.empty()) {
    *error = "no service name provided";
    return std::nullopt;
  }
  const RecognizedInit init = RecognizeInit();
  return Service(config, init.init, init.running);
}

}  // namespace dorvane
