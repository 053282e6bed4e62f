#include "linux/service/service.h"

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

ServiceError RunAll(const std::vector<std::pair<std::string, std::vector<std::string>>>& commands) {
  for (const auto& [program, args] : commands) {
    if (ServiceError error = RunManagerCommand(program, args)) return error;
  }
  return std::nullopt;
}

}  // namespace

std::string Service::FilePath() const {
  switch (init_) {
    case InitSystem::kSystemd: return "/etc/systemd/system/" + UnitName();
    case InitSystem::kUpstart: return "/etc/init/" + config_.name + ".conf";
    case InitSystem::kOpenRC:
    case InitSystem::kSysV: return kSysVScriptDir + config_.name;
  }
  return "";
}

std::string Service::UnitName() const { return config_.name + ".service"; }

std::vector<std::string> Service::RunLevelLinks() const {
  std::vector<std::string> links;
  for (const char* dir : kStartLinkDirs) links.push_back(dir + (kStartLinkPrefix + config_.name));
  for (const char* dir : kKillLinkDirs) links.push_back(dir + (kKillLinkPrefix + config_.name));
  return links;
}

std::string Service::Render(const std::string& executable) const {
  switch (init_) {
    case InitSystem::kSystemd: return RenderSystemdUnit(config_, executable);
    case InitSystem::kUpstart: {
      std::optional<std::string> output = QueryInitctlVersion();
      return RenderUpstartJob(config_, executable, output ? ParseUpstartVersion(*output) : std::nullopt);
    }
    case InitSystem::kOpenRC: return RenderOpenRCScript(config_, executable);
    case InitSystem::kSysV: return RenderSysVScript(config_, executable);
  }
  return "";
}

ServiceError Service::Install() {
  const std::string path = FilePath();
  if (Sys().Stat(path) == PathStatus::kExists) return "Init already exists: " + path;

  // Created exclusively: whatever else sits at the path, a dangling link included, is never followed.
  std::string error;
  const unsigned mode = init_ == InitSystem::kSystemd ? kSystemdUnitMode : kNewFileMode;
  std::unique_ptr<WritableFile> file = Sys().OpenForWrite(path, OpenMode::kExclusive, mode, &error);
  if (!file) return error;
  std::string executable;
  if (!ResolvedExecutablePath(&executable, &error)) return error;
  if (init_ == InitSystem::kOpenRC && !Sys().Chmod(path, kScriptMode, &error)) return error;
  if (!file->Write(Render(executable), &error)) return error;
  file.reset();

  switch (init_) {
    case InitSystem::kSystemd:
      return RunAll({{"systemctl", {"enable", UnitName()}}, {"systemctl", {"daemon-reload"}}});
    case InitSystem::kUpstart: return std::nullopt;
    case InitSystem::kOpenRC: return RunManagerCommand("rc-update", {"add", config_.name});
    case InitSystem::kSysV: break;
  }
  if (!Sys().Chmod(path, kScriptMode, &error)) return error;
  for (const std::string& link : RunLevelLinks()) {
    Sys().Symlink(path, link);  // a missing run-level directory or a name already taken is passed over
  }
  return std::nullopt;
}

ServiceError Service::Uninstall() {
  const std::string path = FilePath();
  std::string error;
  switch (init_) {
    case InitSystem::kSystemd:
      if (ServiceError failed = RunManagerCommand("systemctl", {"disable", UnitName()})) return failed;
      break;
    case InitSystem::kOpenRC:
      if (!Sys().Remove(path, &error)) return error;
      return RunManagerCommand("rc-update", {"delete", config_.name});
    case InitSystem::kUpstart:
    case InitSystem::kSysV: break;
  }
  if (!Sys().Remove(path, &error)) return error;
  return std::nullopt;
}

ServiceError Service::Start() {
  switch (init_) {
    case InitSystem::kSystemd: return RunManagerCommand("systemctl", {"start", UnitName()});
    case InitSystem::kUpstart: return RunManagerCommand("initctl", {"start", config_.name});
    case InitSystem::kOpenRC: return RunManagerCommand("rc-service", {config_.name, "start"});
    case InitSystem::kSysV: return RunManagerCommand("service", {config_.name, "start"});
  }
  return std::nullopt;
}

ServiceError Service::Stop() {
  switch (init_) {
    case InitSystem::kSystemd: return RunManagerCommand("systemctl", {"stop", UnitName()});
    case InitSystem::kUpstart: return RunManagerCommand("initctl", {"stop", config_.name});
    case InitSystem::kOpenRC: return RunManagerCommand("rc-service", {config_.name, "stop"});
    case InitSystem::kSysV: return RunManagerCommand("service", {config_.name, "stop"});
  }
  return std::nullopt;
}

std::optional<Service> NewService(const ServiceConfig& config, std::string* error) {
  if (config.name.empty()) {
    *error = "no service name provided";
    return std::nullopt;
  }
  return Service(config, RecognizeInitSystem());
}

}  // namespace dorvane
