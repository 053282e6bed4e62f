#include "linux/network/redhat.h"

#include <vector>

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

}  // namespace

std::string RenderIfcfg(const IpInfo& ipInfo) { return RenderTemplate(kIfcfgTemplate, ipInfo); }

std::string RenderIfcfg1(const IpInfo& ipInfo) { return RenderTemplate(kIfcfg1Template, ipInfo); }

void ConfigureRedHat(const IpInfo& ipInfo, const std::string& lowerOs, const std::string& ver, NetworkFiles& files) {
  const std::string first = Value(ipInfo, "name");
  const std::string second = Value(ipInfo, "name1");

  // Files of the usual names go whatever the interfaces are called, before anything is written.
  for (const char* stale : kStaleIfcfgs) Sys().Remove(stale);  // a missing file is fine
  const std::string firstPath = kIfcfgPrefix + first;
  Sys().Remove(firstPath);
  files.Write(firstPath, OpenMode::kKeep, kIfcfgMode, RenderIfcfg(ipInfo));
  // When both names are the same, this truncates the first file: the second interface's text wins.
  files.Write(kIfcfgPrefix + second, OpenMode::kTruncate, kIfcfgMode, RenderIfcfg1(ipInfo));

  double version = ReadVersion(ver);
  if (lowerOs == kFedora) {
    Sys().RunShell(kFedoraReload + first);
    Sys().RunShell(kRestartNetwork);
  }
  for (const std::string& command : BandCommands(version, first, second)) Sys().RunShell(command);
}

}  // namespace dorvane
