#include "linux/service/interactive.h"

#include <string>

#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr int kCgroupLinesLooked = 6;

bool InContainer(bool* known) {
  std::string cgroup;
  if (!Sys().ReadFile("/proc/1/cgroup", &cgroup)) {
    *known = true;  // unreadable: the answer is no
    return false;
  }
  size_t start = 0;
  for (int line = 0; line < kCgroupLinesLooked && start < cgroup.size(); ++line) {
    size_t end = cgroup.find('\n', start);
    std::string text = cgroup.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (text.find("docker") != std::string::npos || text.find("lxc") != std::string::npos) {
      *known = true;
      return true;
    }
    if (end == std::string::npos) break;
    start = end + 1;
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
  return stat.compare(open + 1, close - open - 1, "systemd") != 0;
}

}  // namespace dorvane
