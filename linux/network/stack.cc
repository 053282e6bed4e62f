#include "linux/network/stack.h"

#include <iterator>
#include <string>
#include <vector>

#include "linux/network/debian.h"
#include "linux/network/networkd.h"
#include "linux/network/redhat.h"
#include "linux/network/wicked.h"

namespace dorvane {
namespace {

constexpr const char* kUnitFolder = "/etc/systemd/system";
constexpr std::string_view kWantsSuffix = ".wants";
constexpr const char* kNetworkdUnit = "systemd-networkd.service";
constexpr const char* kService = "service";

// What a guest shows when it runs a way. Every sign given must hold.
struct Signs {
  const char* program = nullptr;  // on the search path
  const char* folder = nullptr;   // a folder
  // At least one of these exists, or the networkd unit is wanted by some target; no condition when both
  // are left empty.
  std::vector<const char*> anyOf = {};
  bool networkdWanted = false;
};

struct WayRow {
  NetworkWay way;
  const char* name;
  Signs signs;
};

const WayRow kWays[] = {
    // Its state folder exists only while it runs; the link only while it is enabled.
    {NetworkWay::kNetworkManager, "NetworkManager",
     {.program = "nmcli",
      .anyOf = {"/run/NetworkManager", "/etc/systemd/system/multi-user.target.wants/NetworkManager.service"}}},
    {NetworkWay::kNetplan, "netplan", {.program = "netplan"}},
    // ifupdown, busybox and ifupdown-ng read the same file. Their folder tells them from the ifup of
    // the legacy network scripts and of wicked, which read other files.
    {NetworkWay::kIfupdown, "ifupdown", {.program = "ifup", .folder = "/etc/network"}},
    {NetworkWay::kNetworkScripts, "network scripts",
     {.folder = "/etc/sysconfig/network-scripts",
      .anyOf = {std::begin(kLegacyNetworkService), std::end(kLegacyNetworkService)}}},
    // The netif folder is made at every boot, running or not; the state file only by the daemon.
    {NetworkWay::kSystemdNetworkd, "systemd-networkd", {.anyOf = {"/run/systemd/netif/state"}, .networkdWanted = true}},
    {NetworkWay::kWicked, "wicked", {.program = "wicked", .folder = "/etc/sysconfig/network"}},
};

bool IsFolder(const std::string& path) {
  std::vector<std::string> names;
  return Sys().ListDirectory(path, &names);
}

// A systemd-networkd.service link in any of the unit folder's "*.wants" folders that leads to its unit:
// one left behind by a removed package enables nothing.
bool NetworkdWanted() {
  std::vector<std::string> units;
  if (!Sys().ListDirectory(kUnitFolder, &units)) return false;
  for (const std::string& unit : units) {
    if (!unit.ends_with(kWantsSuffix)) continue;
    const std::string link = std::string(kUnitFolder) + "/" + unit + "/" + kNetworkdUnit;
    if (Sys().Stat(link) == PathStatus::kExists) return true;
  }
  return false;
}

bool Shows(const Signs& signs) {
  if (signs.program && !Sys().FindProgram(signs.program)) return false;
  if (signs.folder && !IsFolder(signs.folder)) return false;
  if (signs.anyOf.empty() && !signs.networkdWanted) return true;
  for (const char* path : signs.anyOf) {
    if (Sys().Stat(path) == PathStatus::kExists) return true;
  }
  return signs.networkdWanted && NetworkdWanted();
}

// The network scripts read the Red Hat ifcfg files; their service is restarted, NetworkManager left be.
void ConfigureNetworkScripts(const IpInfo& ipInfo, NetworkFiles& files) {
  RemoveStaleIfcfgs();
  WriteIfcfgs(ipInfo, files);
  RunDirect(kService, {"network", "restart"});
}

}  // namespace

std::string_view NetworkWayName(NetworkWay way) {
  for (const WayRow& row : kWays) {
    if (row.way == way) return row.name;
  }
  return "none";
}

NetworkWay ProbeNetworkWay() {
  for (const WayRow& row : kWays) {
    if (Shows(row.signs)) return row.way;
  }
  return NetworkWay::kNone;
}

void ConfigureNetworkWay(NetworkWay way, IpInfo& ipInfo, NetworkFiles& files) {
  switch (way) {
    case NetworkWay::kNetworkManager:
      RemoveStaleIfcfgs();
      ConfigureNetworkManager(ipInfo);
      return;
    case NetworkWay::kNetplan:
      ConfigureNetplan(ipInfo, files);
      return;
    case NetworkWay::kIfupdown:
      ConfigureInterfaces(ipInfo, files);
      return;
    case NetworkWay::kNetworkScripts:
      ConfigureNetworkScripts(ipInfo, files);
      return;
    case NetworkWay::kSystemdNetworkd:
      ConfigureNetworkd(ipInfo);
      return;
    case NetworkWay::kWicked:
      ConfigureWicked(ipInfo);
      return;
    case NetworkWay::kNone:
      return;
  }
}

}  // namespace dorvane
