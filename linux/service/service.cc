#include "linux/service/service.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "linux/service/commands.h"
#include "linux/service/unit_files.h"
#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr unsigned kSystemdUnitMode = 0644;
constexpr unsigned kNewFileMode = 0666;
constexpr unsigned kScriptMode = 0755;
constexpr const char* kSysVScriptDir = "/etc/init.d/";
constexpr const char* kStartLinkDirs[] = {"/etc/rc2.d/", "/etc/rc3.d/", "/etc/rc4.d/", "/etc/rc5.d/"};
constexpr const char* kKillLinkDirs[] = {"/etc/rc0.d/", "/etc/rc1.d/", "/etc/rc6.d/"};
constexpr const char* kStartLinkPrefix = "S50";
constexpr const char* kKillLinkPrefix = "K02";
constexpr const char* kRunitServiceDir = "/etc/sv/";
constexpr const char* kRunitEnabledDir = "/etc/runit/runsvdir/default/";  // what /var/service leads to
constexpr unsigned kFolderMode = 0755;
// runsv's supervise folder, and a log service's own, sit inside the service folder.
constexpr int kServiceFolderDepth = 3;

// When install makes a script executable: OpenRC's before its content is written, System V's after.
enum class ScriptMode { kNone, kBeforeContent, kAfterContent };

// What registration does on one init system.
struct Registration {
  std::string path;
  unsigned creationMode;
  ScriptMode scriptMode = ScriptMode::kNone;
  std::string (*render)(const ServiceConfig& config, const std::string& executable);
  bool runLevelLinks = false;
  // runit: the folder that holds the file, made before it, and the link to the folder that enables the
  // service, made after it is complete; uninstall removes the link, then the folder with all it holds.
  std::string folder = {};
  std::string enableLink = {};
  std::vector<ManagerCommand> install = {};          // after the file is written
  std::vector<ManagerCommand> uninstallFirst = {};   // before anything else; its outcome is ignored
  std::vector<ManagerCommand> uninstallBefore = {};  // before the file is removed: a failure keeps it
  std::vector<ManagerCommand> uninstallAfter = {};   // after the file is removed
  ManagerCommand start;
  ManagerCommand stop;
};

// What registration does on `init`, for the service named in `config`.
Registration RowFor(InitSystem init, const ServiceConfig& config) {
  const std::string& name = config.name;
  const std::string unit = name + ".service";
  switch (init) {
    case InitSystem::kSystemd:
      return {.path = "/etc/systemd/system/" + unit,
              .creationMode = kSystemdUnitMode,
              .render = RenderSystemdUnit,
              .install = {{"systemctl", {"enable", unit}}, {"systemctl", {"daemon-reload"}}},
              .uninstallBefore = {{"systemctl", {"disable", unit}}},
              .start = {"systemctl", {"start", unit}},
              .stop = {"systemctl", {"stop", unit}}};
    case InitSystem::kUpstart:
      return {.path = "/etc/init/" + name + ".conf",
              .creationMode = kNewFileMode,
              // initctl is asked for its version just before the job is written, for the kill stanza.
              .render = [](const ServiceConfig& c, const std::string& executable) {
                return RenderUpstartJob(c, executable, QueryUpstartVersion());
              },
              .start = {"initctl", {"start", name}},
              .stop = {"initctl", {"stop", name}}};
    case InitSystem::kOpenRC:
      return {.path = kSysVScriptDir + name,
              .creationMode = kNewFileMode,
              .scriptMode = ScriptMode::kBeforeContent,
              .render = RenderOpenRCScript,
              .install = {{"rc-update", {"add", name}}},
              .uninstallAfter = {{"rc-update", {"delete", name}}},
              .start = {"rc-service", {name, "start"}},
              .stop = {"rc-service", {name, "stop"}}};
    case InitSystem::kRunit: {
      const std::string folder = kRunitServiceDir + name;
      return {.path = folder + "/run",
              .creationMode = kNewFileMode,
              .scriptMode = ScriptMode::kAfterContent,
              .render = RenderRunitRun,
              .folder = folder,
              .enableLink = kRunitEnabledDir + name,
              // Fails where no runsv supervises it (an image being built); -v waits until the agent is
              // down, so runsv no longer writes into the folder while it is removed.
              .uninstallFirst = {{"sv", {"-v", "down", folder}}},
              .start = {"sv", {"up", folder}},
              .stop = {"sv", {"down", folder}}};
    }
    case InitSystem::kSysV:
      break;
  }
  // System V init, the one that always holds.
  return {.path = kSysVScriptDir + name,
          .creationMode = kNewFileMode,
          .scriptMode = ScriptMode::kAfterContent,
          .render = RenderSysVScript,
          .runLevelLinks = true,
          .start = {"service", {name, "start"}},
          .stop = {"service", {name, "stop"}}};
}

// The kernel's path of the running executable, with every symbolic link in it resolved.
bool ResolvedExecutablePath(std::string* path, std::string* error) {
  std::string reported;
  if (!Sys().ExecutablePath(&reported, error)) return false;
  *path = Sys().ResolvePath(reported);
  if (path->empty()) {
    *error = "resolve " + reported + ": cannot resolve symbolic links";
    return false;
  }
  return true;
}

// True when the folder holding `path` lists its name, a dangling link included.
bool Listed(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::vector<std::string> names;
  if (!Sys().ListDirectory(path.substr(0, slash), &names)) return false;
  return std::find(names.begin(), names.end(), path.substr(slash + 1)) != names.end();
}

// Removes `path` and, where it is a folder, what it holds, `depth` levels down at most. A link is
// removed itself: its removal succeeds before anything could look through it.
bool RemoveTree(const std::string& path, int depth, std::string* error) {
  if (Sys().Remove(path)) return true;
  std::vector<std::string> names;
  if (depth > 0 && Sys().ListDirectory(path, &names)) {
    for (const std::string& name : names) {
      if (!RemoveTree(path + "/" + name, depth - 1, error)) return false;
    }
  }
  return Sys().Remove(path, error);
}

ServiceError RunAll(const std::vector<ManagerCommand>& commands) {
  for (const ManagerCommand& command : commands) {
    if (ServiceError error = RunManagerCommand(command)) return error;
  }
  return std::nullopt;
}

}  // namespace

std::string Service::FilePath() const { return RowFor(init_, config_).path; }

std::vector<std::string> Service::RunLevelLinks() const {
  std::vector<std::string> links;
  for (const char* dir : kStartLinkDirs) links.push_back(dir + (kStartLinkPrefix + config_.name));
  for (const char* dir : kKillLinkDirs) links.push_back(dir + (kKillLinkPrefix + config_.name));
  return links;
}

ServiceError Service::Install() {
  const Registration row = RowFor(init_, config_);
  const std::string& guarded = row.folder.empty() ? row.path : row.folder;
  if (Sys().Stat(guarded) == PathStatus::kExists) return "Init already exists: " + guarded;

  std::string error;
  if (!row.folder.empty() && !Sys().MakeDirectory(row.folder, kFolderMode, &error)) return error;
  // Created exclusively: whatever else sits at the path, a dangling link included, is never followed.
  std::unique_ptr<WritableFile> file = Sys().OpenForWrite(row.path, OpenMode::kExclusive, row.creationMode, &error);
  if (!file) return error;
  std::string executable;
  if (!ResolvedExecutablePath(&executable, &error)) return error;
  if (row.scriptMode == ScriptMode::kBeforeContent && !Sys().Chmod(row.path, kScriptMode, &error)) return error;
  if (!file->Write(row.render(config_, executable), &error)) return error;
  file.reset();

  if (row.scriptMode == ScriptMode::kAfterContent && !Sys().Chmod(row.path, kScriptMode, &error)) return error;
  if (row.runLevelLinks) {
    for (const std::string& link : RunLevelLinks()) {
      Sys().Symlink(row.path, link);  // a missing run-level directory or a name already taken is passed over
    }
  }
  if (!row.enableLink.empty() && !Sys().Symlink(row.folder, row.enableLink, &error)) return error;
  return RunAll(row.install);
}

ServiceError Service::Uninstall() {
  const Registration row = RowFor(init_, config_);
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

ServiceError Service::Start() { return RunManagerCommand(RowFor(init_, config_).start); }

ServiceError Service::Stop() { return RunManagerCommand(RowFor(init_, config_).stop); }

std::optional<Service> NewService(const ServiceConfig& config, std::string* error) {
  if (config.name.empty()) {
    *error = "no service name provided";
    return std::nullopt;
  }
  return Service(config, RecognizeInitSystem());
}

}  // namespace dorvane
