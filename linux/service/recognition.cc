#include "linux/service/recognition.h"

#include <string>
#include <string_view>
#include <vector>

#include "linux/service/commands.h"
#include "linux/service/unit_files.h"
#include "linux/system/system.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr const char* kSystemdRunDir = "/run/systemd/system";
constexpr const char* kInitComm = "/proc/1/comm";
constexpr const char* kUpstartBridge = "/sbin/upstart-udev-bridge";
constexpr const char* kOpenRCInit = "openrc-init";
constexpr const char* kInittab = "/etc/inittab";
constexpr std::string_view kCommTrim = " \r\n";
constexpr std::string_view kSysinitField = "::sysinit:";
constexpr std::string_view kOpenRCWord = "openrc";
constexpr std::string_view kSysinitWord = "sysinit";
// Where runit's services are enabled; present in an image being built or a chroot, where process 1 is
// not runit.
constexpr const char* kRunitEnabledDir = "/etc/runit/runsvdir/default";

bool Exists(const char* path) { return Sys().Stat(path) == PathStatus::kExists; }

// Process 1's name without the blanks and line ends around it; empty when it cannot be read.
std::string InitProcessName() {
  std::string comm;
  if (!Sys().ReadFile(kInitComm, &comm)) return "";
  size_t first = comm.find_first_not_of(kCommTrim);
  if (first == std::string::npos) return "";
  return comm.substr(first, comm.find_last_not_of(kCommTrim) - first + 1);
}

bool IsSystemd() { return Exists(kSystemdRunDir) || InitProcessName() == "systemd"; }

bool IsUpstart() {
  if (Exists(kUpstartBridge)) return true;
  if (!Exists(kInitctlPath)) return false;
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

bool IsOpenRC() {
  if (Sys().FindProgram(kOpenRCInit)) return true;
  std::string inittab;
  if (!Sys().ReadFile(kInittab, &inittab)) return false;
  for (std::string_view line : SplitLines(inittab)) {
    if (IsOpenRCSysinitLine(line)) return true;
  }
  return false;
}

bool IsRunit() {
  if (InitProcessName() == "runit") return true;
  std::vector<std::string> names;
  return Sys().ListDirectory(kRunitEnabledDir, &names);
}

}  // namespace

std::string_view InitSystemName(InitSystem init) {
  switch (init) {
    case InitSystem::kSystemd: return "systemd";
    case InitSystem::kUpstart: return "Upstart";
    case InitSystem::kOpenRC: return "OpenRC";
    case InitSystem::kRunit: return "runit";
    case InitSystem::kSysV: break;
  }
  return "System V init";
}

InitSystem RecognizeInitSystem() {
  if (IsSystemd()) return InitSystem::kSystemd;
  if (IsUpstart()) return InitSystem::kUpstart;
  if (IsOpenRC()) return InitSystem::kOpenRC;
  if (IsRunit()) return InitSystem::kRunit;
  return InitSystem::kSysV;
}

}  // namespace dorvane
