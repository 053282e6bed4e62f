#include "linux/network/redhat.h"

#include <vector>

#include "linux/network/keyfile.h"
#include "linux/network/render.h"

namespace dorvane {
namespace {

constexpr const char* kIfcfgPrefix = "/etc/sysconfig/network-scripts/ifcfg-";
constexpr const char* kStaleIfcfgs[] = {"/etc/sysconfig/network-scripts/ifcfg-eth0",
                                        "/etc/sysconfig/network-scripts/ifcfg-eth1"};
constexpr unsigned kIfcfgMode = 0644;

constexpr const char* kIfcfgTemplate =
    "TYPE=Ethernet\n"
    "BOOTPROTO=static\n"
    "HWADDR={{.mac}}\n"
    "IPADDR={{.ip}}\n"
    "NETMASK={{.mask}}\n"
    "GATEWAY={{.gateway}}\n"
    "DNS1={{.dns1}}\n"
    "DNS2={{.dns2}}\n"
    "DEFROUTE=yes\n"
    "IPV4_FAILURE_FATAL=yes\n"
    "IPV6INIT=no\n"
    "NAME={{.name}}\n"
    "DEVICE={{.name}}\n"
    "ONBOOT=yes";

constexpr const char* kIfcfg1Template =
    "TYPE=Ethernet\n"
    "BOOTPROTO=static\n"
    "IPADDR={{.ip1}}\n"
    "NETMASK={{.mask1}}\n"
    "DEFROUTE=yes\n"
    "IPV4_FAILURE_FATAL=yes\n"
    "NAME={{.name1}}\n"
    "DEVICE={{.name1}}\n"
    "ONBOOT=yes";

constexpr const char* kFedora = "fedora";
constexpr const char* kFedoraReload = "nmcli con reload;nmcli con reload;nmcli con up ";
constexpr const char* kRestartNetwork = "systemctl restart network";

constexpr const char* kNmcli = "nmcli";
constexpr const char* kKeyfileDirectory = "/etc/NetworkManager/system-connections";
constexpr std::string_view kKeyfileSuffix = ".nmconnection";
// NetworkManager refuses keyfiles that others can read or write.
constexpr unsigned kKeyfileMode = 0600;
// A link without carrier must not hold the pass for NetworkManager's own 90 s.
constexpr const char* kActivationWait = "30";

constexpr double kBand7 = 7;
constexpr double kBand8 = 8;
constexpr double kBand10 = 10;

std::vector<std::string> BandCommands(double version, const std::string& first, const std::string& second) {
  if (version >= kBand7 && version < kBand8) {
    return {"systemctl stop NetworkManager;systemctl disable NetworkManager", CyclingCommand(first, second),
            kRestartNetwork};
  }
  if (version >= kBand8 && version < kBand10) {
    return {"systemctl start NetworkManager;systemctl enable NetworkManager",
            FillNames("ifdown %s;ifup %s;ifdown %s ;ifup %s up", first, second),
            "systemctl restart NetworkManager",
            "nmcli c reload",
            "nmcli device reapply " + first,
            "nmcli device connect " + first};
  }
  return {"service  NetworkManager stop;chkconfig NetworkManager off", CyclingCommand(first, second),
          "service network restart"};
}

bool InOtherBand(double version) { return !(version >= kBand7 && version < kBand10); }

// NetworkManager alone configures the network: nmcli is there and no legacy network service is.
bool HasOnlyNetworkManager() {
  for (const char* path : kLegacyNetworkService) {
    if (Sys().Stat(path) != PathStatus::kMissing) return false;
  }
  return Sys().FindProgram(kNmcli).has_value();
}

void RunNmcli(std::vector<std::string> args) { RunDirect(kNmcli, std::move(args)); }

std::string KeyfileName(const std::string& id) { return id + std::string(kKeyfileSuffix); }

std::string KeyfilePath(const std::string& id) { return std::string(kKeyfileDirectory) + "/" + KeyfileName(id); }

}  // namespace

// Each connection matches its interface by the hardware address the system reports for it, by its name
// when the record's text matched no interface. The agent's keyfiles of interfaces this record no
// longer configures go first; loading a path whose file is gone has NetworkManager forget its profile.
void ConfigureNetworkManager(const IpInfo& ipInfo) {
  struct Keyfile {
    std::string id;
    std::string text;
  };
  const std::vector<Interface> interfaces = CurrentInterfaces();
  std::vector<Keyfile> keyfiles;
  for (const ConfiguredInterface& interface : ConfiguredInterfaces(ipInfo)) {
    const LinkMatch link = MatchLink(interfaces, ipInfo, interface.second);
    std::optional<std::string> text = RenderKeyfile(ipInfo, interface.second, link.mac);
    if (!text) continue;  // a value NetworkManager would silently drop
    keyfiles.push_back({ConnectionId(interface.name), *text});
  }
  // A keyfile this record does not write, an interface's whose value NetworkManager cannot take
  // included, would keep configuring the earlier record's address at every start.
  std::vector<std::string> keep;
  for (const Keyfile& keyfile : keyfiles) keep.push_back(KeyfileName(keyfile.id));
  const std::vector<std::string> removed = RemoveOwnFiles(
      kKeyfileDirectory,
      [](const std::string& name) { return name.starts_with(ConnectionId("")) && name.ends_with(kKeyfileSuffix); },
      keep);

  std::vector<std::string> paths;
  std::vector<std::string> ids;
  for (const Keyfile& keyfile : keyfiles) {
    const std::string path = KeyfilePath(keyfile.id);
    if (!Sys().InstallFile(path, keyfile.text, kKeyfileMode)) continue;
    paths.push_back(path);
    ids.push_back(keyfile.id);
  }
  for (const std::string& name : removed) RunNmcli({"connection", "load", std::string(kKeyfileDirectory) + "/" + name});
  for (const std::string& path : paths) RunNmcli({"connection", "load", path});
  for (const std::string& id : ids) RunNmcli({"--wait", kActivationWait, "connection", "up", "id", id});
}

void RemoveStaleIfcfgs() {
  for (const char* stale : kStaleIfcfgs) Sys().Remove(stale);  // a missing file is fine
}

void WriteIfcfgs(const IpInfo& ipInfo, NetworkFiles& files) {
  const std::string firstPath = kIfcfgPrefix + Value(ipInfo, "name");
  Sys().Remove(firstPath);
  files.Write(firstPath, OpenMode::kKeep, kIfcfgMode, RenderIfcfg(ipInfo));
  if (HasSecondInterface(ipInfo)) {
    files.Write(kIfcfgPrefix + Value(ipInfo, "name1"), OpenMode::kTruncate, kIfcfgMode, RenderIfcfg1(ipInfo));
  }
}

std::string RenderIfcfg(const IpInfo& ipInfo) { return RenderTemplate(kIfcfgTemplate, ipInfo); }

std::string RenderIfcfg1(const IpInfo& ipInfo) { return RenderTemplate(kIfcfg1Template, ipInfo); }

void ConfigureRedHat(const IpInfo& ipInfo, const std::string& lowerOs, const std::string& ver, NetworkFiles& files) {
  const std::string first = Value(ipInfo, "name");
  const std::string second = Value(ipInfo, "name1");

  // Files of the usual names go whatever the interfaces are called, before anything is written.
  RemoveStaleIfcfgs();
  double version = ReadVersion(ver);
  // Newer guests read no ifcfg files and have no network service to restart.
  if ((lowerOs == kFedora || InOtherBand(version)) && HasOnlyNetworkManager()) {
    ConfigureNetworkManager(ipInfo);
    return;
  }

  WriteIfcfgs(ipInfo, files);

  if (lowerOs == kFedora) {
    RunShell(kFedoraReload + first);
    RunShell(kRestartNetwork);
  }
  for (const std::string& command : BandCommands(version, first, second)) RunShell(command);
}

}  // namespace dorvane
