#include "linux/network/stack.h"

#include <iterator>

#include "linux/network/debian.h"
#include "linux/network/dhcpcd.h"
#include "linux/network/legacy_service.h"
#include "linux/network/netifrc.h"
#include "linux/network/network_manager.h"
#include "linux/network/network_scripts.h"
#include "linux/network/networkd.h"
#include "linux/network/redhat.h"
#include "linux/network/sign_path.h"
#include "linux/network/wicked.h"

namespace dorvane {
namespace {

constexpr const char* kUnitFolder = "/etc/systemd/system";
constexpr std::string_view kWantsSuffix = ".wants";
constexpr const char* kDressTarget = "multi-user.target";
constexpr std::string_view kNone = "none";

const NetworkWay kWays[] = {
    // Its state folder exists only while it runs; its unit is wanted only while it is enabled.
    {.name = "NetworkManager",
     .signs = {.program = "nmcli", .anyOf = {"/run/NetworkManager"}, .wantedUnit = "NetworkManager.service"},
     .sourcedByShell = false,
     // The Red Hat family's stale ifcfg files go first, as that family's step removes them.
     .steps = {RemoveStaleIfcfgs, ConfigureNetworkManager}},
    {.name = "netplan", .signs = {.program = "netplan"}, .sourcedByShell = false, .steps = {ConfigureNetplan}},
    // ifupdown, busybox and ifupdown-ng read the same file. Their folder tells them from the ifup of
    // the legacy network scripts and of wicked, which read other files.
    {.name = "ifupdown",
     .signs = {.program = "ifup", .folder = "/etc/network"},
     .sourcedByShell = false,
     .steps = {ConfigureInterfaces}},
    {.name = "network scripts",
     .signs = {.folder = "/etc/sysconfig/network-scripts",
               .anyOf = {std::begin(kLegacyNetworkService), std::end(kLegacyNetworkService)}},
     .sourcedByShell = true,
     .steps = {ConfigureNetworkScripts}},
    // The netif folder is made at every boot, running or not; the state file only by the daemon.
    {.name = "systemd-networkd",
     .signs = {.anyOf = {"/run/systemd/netif/state"}, .wantedUnit = "systemd-networkd.service"},
     .sourcedByShell = false,
     .programs = {"networkctl"},
     .steps = {ConfigureNetworkd}},
    // netconfig sources its configuration, wicked's own scripts the ifcfg files.
    {.name = "wicked",
     .signs = {.program = "wicked", .folder = "/etc/sysconfig/network"},
     .sourcedByShell = true,
     .programs = {"netconfig"},
     .steps = {ConfigureWicked}},
    // Its own service enabled, not merely installed: netifrc starts a dhcpcd per interface itself, so a
    // guest that enables it beside netifrc has two leasing the same interface, and this way wins.
    {.name = "dhcpcd",
     .signs = {.program = "dhcpcd",
               .anyOf = {std::begin(kDhcpcdServiceLinks), std::end(kDhcpcdServiceLinks)},
               .wantedUnit = kDhcpcdUnit},
     .sourcedByShell = false,
     .steps = {ConfigureDhcpcd}},
    // OpenRC's network scripts source /etc/conf.d/net; every interface's service is a link to net.lo.
    {.name = "netifrc",
     .signs = {.anyOf = {"/etc/init.d/net.lo"}},
     .sourcedByShell = true,
     .steps = {ConfigureNetifrc}},
};

bool IsFolder(const std::string& path) {
  std::vector<std::string> names;
  return Sys().ListDirectory(path, &names);
}

// The target whose "*.wants" folder holds a link to `unit` that leads to it: one left behind by a
// removed package enables nothing. Empty when no target wants it.
std::string TargetWanting(const std::string& unit) {
  std::vector<std::string> entries;
  if (!Sys().ListDirectory(kUnitFolder, &entries)) return "";
  for (const std::string& entry : entries) {
    if (!entry.ends_with(kWantsSuffix)) continue;
    if (Sys().Stat(std::string(kUnitFolder) + "/" + entry + "/" + unit) == PathStatus::kExists) {
      return entry.substr(0, entry.size() - kWantsSuffix.size());
    }
  }
  return "";
}

// True when the guest shows every sign; `seen` then says what it showed.
bool Shows(const WaySigns& signs, std::vector<std::string>* seen) {
  seen->clear();
  if (signs.program) {
    if (!Sys().FindProgram(signs.program)) return false;
    seen->push_back(std::string(signs.program) + " on the search path");
  }
  if (signs.folder) {
    if (!IsFolder(signs.folder)) return false;
    seen->push_back(std::string(signs.folder) + " a folder");
  }
  if (signs.anyOf.empty() && !signs.wantedUnit) return true;
  for (const char* pattern : signs.anyOf) {
    if (std::string path = FindSignPath(pattern); !path.empty()) {
      seen->push_back(path + " there");
      return true;
    }
  }
  if (!signs.wantedUnit) return false;
  std::string target = TargetWanting(signs.wantedUnit);
  if (target.empty()) return false;
  seen->push_back(std::string(signs.wantedUnit) + " wanted by " + target);
  return true;
}

}  // namespace

std::span<const NetworkWay> NetworkWays() { return kWays; }

const NetworkWay* FindNetworkWay(std::string_view name) {
  for (const NetworkWay& way : kWays) {
    if (name == way.name) return &way;
  }
  return nullptr;
}

WayChoice ProbeNetworkWay() {
  WayChoice choice;
  for (const NetworkWay& way : kWays) {
    if (Shows(way.signs, &choice.seen)) {
      choice.way = &way;
      return choice;
    }
  }
  choice.seen.clear();
  return choice;
}

std::string_view NetworkWayName(const NetworkWay* way) { return way ? way->name : kNone; }

void ConfigureNetworkWay(const NetworkWay* way, const RecordInterfaces& interfaces, NetworkFiles& files) {
  if (!way) return;
  for (NetworkStep step : way->steps) step(interfaces, files);
}

WayDress DressFor(const NetworkWay& way) {
  WayDress dress;
  if (way.signs.program) dress.programs.push_back(way.signs.program);
  for (const char* program : way.programs) dress.programs.push_back(program);
  if (way.signs.folder) dress.folders.push_back(way.signs.folder);
  if (way.signs.wantedUnit) {
    dress.files.push_back(std::string(kUnitFolder) + "/" + kDressTarget + std::string(kWantsSuffix) + "/" +
                          way.signs.wantedUnit);
  } else if (!way.signs.anyOf.empty()) {
    dress.files.push_back(way.signs.anyOf.front());
  }
  return dress;
}

}  // namespace dorvane
