#include "linux/service/init_rows.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "linux/service/unit_files.h"
#include "linux/system/system.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr unsigned kSystemdUnitMode = 0644;
constexpr unsigned kNewFileMode = 0666;
constexpr const char* kSystemdUnitDir = "/etc/systemd/system/";
// Where `systemctl enable` links a unit that multi-user.target wants, as the unit's [Install] says.
constexpr const char* kSystemdWantsDir = "/etc/systemd/system/multi-user.target.wants/";
constexpr const char* kSysVScriptDir = "/etc/init.d/";
constexpr const char* kRunitServiceDir = "/etc/sv/";
constexpr const char* kRunitEnabledDir = "/etc/runit/runsvdir/default/";  // what /var/service leads to
// The run level an image boots into; an image being built has no current one for rc-update to take.
constexpr const char* kOpenRCBootLevel = "default";
// Debian's tool that links a System V script into the run levels by its header and records it in the
// boot's order files, which its rc starts services from.
constexpr const char* kUpdateRcD = "update-rc.d";

constexpr const char* kUpstartBridge = "/sbin/upstart-udev-bridge";
constexpr const char* kOpenRCInit = "openrc-init";
constexpr const char* kInittab = "/etc/inittab";
constexpr std::string_view kSysinitField = "::sysinit:";
constexpr std::string_view kOpenRCWord = "openrc";
constexpr std::string_view kSysinitWord = "sysinit";

bool IsUpstartInstalled() {
  if (Sys().Stat(kUpstartBridge) == PathStatus::kExists) return true;
  if (Sys().Stat(kInitctlPath) != PathStatus::kExists) return false;
  std::optional<std::string> version = QueryInitctlVersion();
  return version && version->find(kUpstartMarker) != std::string::npos;
}

bool IsOpenRCSysinitLine(std::string_view line) {
  size_t at = line.find(kSysinitField);
  if (at == std::string_view::npos) return false;
  at = line.find(kOpenRCWord, at + kSysinitField.size());
  if (at == std::string_view::npos) return false;
  return line.find(kSysinitWord, at + kOpenRCWord.size()) != std::string_view::npos;
}

bool IsOpenRCInstalled() {
  if (Sys().FindProgram(kOpenRCInit)) return true;
  std::string inittab;
  if (!Sys().ReadFile(kInittab, &inittab)) return false;
  for (std::string_view line : SplitLines(inittab)) {
    if (IsOpenRCSysinitLine(line)) return true;
  }
  return false;
}

// runit's enabled-services folder: present in an image being built or a chroot, where process 1 is not
// runit.
bool IsRunitInstalled() {
  std::vector<std::string> names;
  return Sys().ListDirectory(std::string(kRunitEnabledDir, std::strlen(kRunitEnabledDir) - 1), &names);
}

Registration SystemdRegistration(const ServiceConfig& config, bool running) {
  const std::string unit = config.name + ".service";
  Registration row = {.path = kSystemdUnitDir + unit,
                      .creationMode = kSystemdUnitMode,
                      .render = RenderSystemdUnit,
                      .install = {{"systemctl", {"enable", unit}}, {"systemctl", {"daemon-reload"}}},
                      .uninstallBefore = {{"systemctl", {"disable", unit}}},
                      .start = {"systemctl", {"start", unit}},
                      .stop = {"systemctl", {"stop", unit}}};
  if (!running) {
    // No manager to enable it or to reload: the link `systemctl enable` makes, made here.
    row.enableLink = kSystemdWantsDir + unit;
    row.enableTarget = row.path;
    row.makeLinkFolder = true;
    row.install.clear();
    row.uninstallBefore.clear();
  }
  return row;
}

Registration UpstartRegistration(const ServiceConfig& config, bool) {
  return {.path = "/etc/init/" + config.name + ".conf",
          .creationMode = kNewFileMode,
          // initctl is asked for its version just before the job is written, for the kill stanza.
          .render = [](const ServiceConfig& c, const std::string& executable) {
            return RenderUpstartJob(c, executable, QueryUpstartVersion());
          },
          .start = {"initctl", {"start", config.name}},
          .stop = {"initctl", {"stop", config.name}}};
}

Registration OpenRCRegistration(const ServiceConfig& config, bool running) {
  const std::string& name = config.name;
  std::vector<std::string> add = {"add", name}, remove = {"delete", name};
  if (!running) {
    add.push_back(kOpenRCBootLevel);
    remove.push_back(kOpenRCBootLevel);
  }
  return {.path = kSysVScriptDir + name,
          .creationMode = kNewFileMode,
          .scriptMode = ScriptMode::kBeforeContent,
          .render = RenderOpenRCScript,
          .install = {{"rc-update", add}},
          .uninstallAfter = {{"rc-update", remove}},
          .start = {"rc-service", {name, "start"}},
          .stop = {"rc-service", {name, "stop"}}};
}

Registration RunitRegistration(const ServiceConfig& config, bool) {
  const std::string folder = kRunitServiceDir + config.name;
  return {.path = folder + "/run",
          .creationMode = kNewFileMode,
          .scriptMode = ScriptMode::kAfterContent,
          .render = RenderRunitRun,
          .folder = folder,
          .enableLink = kRunitEnabledDir + config.name,
          .enableTarget = folder,
          // Fails where no runsv supervises it (an image being built); -v waits until the agent is
          // down, so runsv no longer writes into the folder while it is removed.
          .uninstallFirst = {{"sv", {"-v", "down", folder}}},
          .start = {"sv", {"up", folder}},
          // runsvdir looks for new services every five seconds, and sv refuses a service until its runsv
          // has opened this pipe: the package's start right after install would fail.
          .startWaitsFor = folder + "/supervise/ok",
          .stop = {"sv", {"down", folder}}};
}

Registration SysVRegistration(const ServiceConfig& config, bool) {
  const std::string& name = config.name;
  Registration row = {.path = kSysVScriptDir + name,
                      .creationMode = kNewFileMode,
                      .scriptMode = ScriptMode::kAfterContent,
                      .render = RenderSysVScript,
                      .runLevelLinks = true,
                      .start = {"service", {name, "start"}},
                      .stop = {"service", {name, "stop"}}};
  if (Sys().FindProgram(kUpdateRcD)) {
    // Links made by hand are in none of the order files, so the boot would never start it. The tool
    // refuses to remove the links while the script is still there.
    row.runLevelLinks = false;
    row.install = {{kUpdateRcD, {name, "defaults"}}};
    row.uninstallAfter = {{kUpdateRcD, {name, "remove"}}};
  }
  return row;
}

const InitRow kRows[] = {
    {.init = InitSystem::kSystemd,
     .name = "systemd",
     .key = "systemd",
     .processName = "systemd",
     .nameTells = true,
     .runningPath = "/run/systemd/system",
     .initProgram = "systemd",
     .restart = [](const std::string& service, const std::string&) -> ManagerCommand {
       return {"systemctl", {"restart", service + ".service"}};
     },
     .registration = SystemdRegistration},
    {.init = InitSystem::kUpstart,
     .name = "Upstart",
     .key = "upstart",
     .processName = "init",
     .initProgram = "upstart",
     .installed = IsUpstartInstalled,
     .registration = UpstartRegistration},
    {.init = InitSystem::kOpenRC,
     .name = "OpenRC",
     .key = "openrc",
     .processName = "openrc-init",
     .initProgram = "openrc-init",
     .installed = IsOpenRCInstalled,
     .enablingFolders = {"/etc/runlevels/*/"},
     .restart = [](const std::string& service, const std::string&) -> ManagerCommand {
       return {"rc-service", {service, "restart"}};
     },
     .registration = OpenRCRegistration},
    {.init = InitSystem::kRunit,
     .name = "runit",
     .key = "runit",
     .processName = "runit",
     .nameTells = true,
     .initProgram = "runit-init",
     .installed = IsRunitInstalled,
     .enablingFolders = {kRunitEnabledDir, "/var/service/"},
     // By its path, whatever folder sv takes by default.
     .restart = [](const std::string&, const std::string& link) -> ManagerCommand {
       return {"sv", {"restart", link}};
     },
     .registration = RunitRegistration},
    {.init = InitSystem::kSysV,
     .name = "System V init",
     .key = "sysv",
     .processName = "init",
     .registration = SysVRegistration},
};

}  // namespace

std::span<const InitRow> InitRows() { return kRows; }

const InitRow& RowOf(InitSystem init) {
  for (const InitRow& row : kRows) {
    if (row.init == init) return row;
  }
  return kRows[std::size(kRows) - 1];
}

}  // namespace dorvane
