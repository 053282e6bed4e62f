#include "linux/service/recognition.h"

#include <string>
#include <string_view>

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

bool Exists(const char* path) { return Sys().Stat(path) == PathStatus::kExists; }

bool IsSystemd() {
  if (Exists(kSystemdRunDir)) return true;
  std::string comm;
  if (!Sys().ReadFile(kInitComm, &comm)) return false;
  std::string_view name = comm;
  size_t first = name.find_first_not_of(kCommTrim);
  if (first == std::string_view::npos) return false;
  name = name.substr(first, name.find_last_not_of(kCommTrim) - first + 1);
  return name == "systemd";
}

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

}  // namespace

InitSystem RecognizeInitSystem() {
  if (IsSystemd()) return InitSystem::kSystemd;
  if (IsUpstart()) return InitSystem::kUpstart;
  if (IsOpenRC()) return InitSystem::kOpenRC;
  return InitSystem::kSysV;
}

}  // namespace dorvane
