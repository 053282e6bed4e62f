/*
 * Decides whether the agent was started from a session by asking in turn, the first definite
 * answer winning: container marks in process 1's cgroup file, then whether the parent is process
 * 1, then the parent's name in its stat file.
 */
#include "linux/service/interactive.h"

#include <string>
#include <string_view>
#include <vector>

#include "linux/system/system.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr size_t kCgroupLinesLooked = 6;

bool InContainer(bool* known) {
  std::string cgroup;
  if (!Sys().ReadFile("/proc/1/cgroup", &cgroup)) {
    *known = true;  // unreadable: the answer is no
    return false;
  }
  std::vector<std::string_view> lines = SplitLines(cgroup);
  // Guarded because resize would pad a shorter list with empty lines.
  if (lines.size() > kCgroupLinesLooked) lines.resize(kCgroupLinesLooked);
  for (std::string_view line : lines) {
    if (line.find("docker") != std::string_view::npos || line.find("lxc") != std::string_view::npos) {
      *known = true;
      return true;
    }
  }
  *known = false;
  return false;
}

}  // namespace

bool IsInteractive() {
  bool known = false;
  bool container = InContainer(&known);
  if (known) return container;

  int parent = Sys().ParentProcessId();
  if (parent == 1) return false;

  std::string stat;
  if (!Sys().ReadFile("/proc/" + std::to_string(parent) + "/stat", &stat)) return true;
  size_t open = stat.find('(');
  size_t close = open == std::string::npos ? std::string::npos : stat.find(')', open + 1);
  if (close == std::string::npos) return true;  // no name to be had: not systemd
  // For "4242 (systemd) S 1" open is 5 and close 13, so the seven characters from 6 are compared;
  // systemd-run is longer and differs.
  return stat.compare(open + 1, close - open - 1, "systemd") != 0;
}

}  // namespace dorvane
