/*
 * Writes ifcfg files and restarts the network with commands chosen by version, or hands the whole
 * job to ConfigureNetworkManager. ConfigureRedHat removes the files of the usual names, decides
 * between the two ways, and only then writes and runs commands. The commands come last because
 * they make the guest take up the files written before them. The ifcfg helpers are also used by
 * the network scripts' step, which passes its own first line as `head`.
 */
#include "linux/network/redhat.h"

#include <initializer_list>
#include <vector>

#include "linux/identity/distribution.h"
#include "linux/network/legacy_service.h"
#include "linux/network/network_manager.h"
#include "linux/network/render.h"

namespace dorvane {
namespace {

constexpr const char* kIfcfgFolder = "/etc/sysconfig/network-scripts";
constexpr const char* kIfcfgPrefix = "ifcfg-";
constexpr const char* kStaleIfcfgs[] = {"/etc/sysconfig/network-scripts/ifcfg-eth0",
                                        "/etc/sysconfig/network-scripts/ifcfg-eth1"};
constexpr unsigned kIfcfgMode = 0644;

constexpr const char* kFedora = "fedora";
// Ends in a space because the first interface's name is appended to it.
constexpr const char* kFedoraReload = "nmcli con reload;nmcli con reload;nmcli con up ";
constexpr const char* kRestartNetwork = "systemctl restart network";

constexpr const char* kNmcli = "nmcli";

// Lower bounds are inclusive and upper bounds exclusive: 7.9 falls in the first band, 8 and 9.6 in
// the second, and 10 in neither.
constexpr double kBand7 = 7;
constexpr double kBand8 = 8;
constexpr double kBand10 = 10;

// Lines joined by line feeds, with none after the last.
std::string Join(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) {
    // An empty first line would lose its line feed; both callers start with "TYPE=Ethernet".
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// The commands run in the order listed. `second` is the name the second MAC text resolved to, even
// when that interface is not configured and has no file.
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
    // Any status other than kMissing counts as a service being there, which keeps the guest on
    // ifcfg files.
    if (Sys().Stat(path) != PathStatus::kMissing) return false;
  }
  return Sys().FindProgram(kNmcli).has_value();
}

}  // namespace

// The record's MAC text goes in as it gives it, not the address the system reports for the interface.
std::string RenderIfcfg(const ConfiguredInterface& first) {
  // Lines with an empty value are kept, unlike in the networkd file: a record without a gateway
  // yields a bare "GATEWAY=".
  return Join({"TYPE=Ethernet", "BOOTPROTO=static", "HWADDR=" + EscapeHtml(first.mac),
               "IPADDR=" + EscapeHtml(first.address), "NETMASK=" + EscapeHtml(first.netmask),
               "GATEWAY=" + EscapeHtml(first.gateway), "DNS1=" + EscapeHtml(first.resolvers[0]),
               "DNS2=" + EscapeHtml(first.resolvers[1]), "DEFROUTE=yes", "IPV4_FAILURE_FATAL=yes", "IPV6INIT=no",
               "NAME=" + EscapeHtml(first.name), "DEVICE=" + EscapeHtml(first.name), "ONBOOT=yes"});
}

// Has no GATEWAY or DNS lines, since those values belong to the first interface alone, and no
// HWADDR, so only DEVICE names the interface.
std::string RenderIfcfg1(const ConfiguredInterface& second) {
  return Join({"TYPE=Ethernet", "BOOTPROTO=static", "IPADDR=" + EscapeHtml(second.address),
               "NETMASK=" + EscapeHtml(second.netmask), "DEFROUTE=yes", "IPV4_FAILURE_FATAL=yes",
               "NAME=" + EscapeHtml(second.name), "DEVICE=" + EscapeHtml(second.name), "ONBOOT=yes"});
}

void RemoveStaleIfcfgs(const RecordInterfaces& /*interfaces*/, NetworkFiles& /*files*/) {
  for (const char* stale : kStaleIfcfgs) Sys().Remove(stale);  // a missing file is fine
}

std::string IfcfgName(const std::string& name) { return kIfcfgPrefix + name; }

std::string IfcfgPath(const std::string& name) { return std::string(kIfcfgFolder) + "/" + IfcfgName(name); }

// `head` goes directly before "TYPE=Ethernet", so a non-empty one must bring its own line feed.
// The first file's removal has to precede its write, or the new file would be the one deleted; the
// second is opened with kTruncate and not removed.
void WriteIfcfgs(const RecordInterfaces& interfaces, NetworkFiles& files, std::string_view head) {
  const std::string firstPath = IfcfgPath(interfaces.first().name);
  Sys().Remove(firstPath);
  files.Write(firstPath, OpenMode::kKeep, kIfcfgMode, std::string(head) + RenderIfcfg(interfaces.first()));
  if (const ConfiguredInterface* second = interfaces.second()) {
    files.Write(IfcfgPath(second->name), OpenMode::kTruncate, kIfcfgMode, std::string(head) + RenderIfcfg1(*second));
  }
}

void ConfigureRedHat(const RecordInterfaces& interfaces, const std::string& lowerOs, const std::string& ver,
                     NetworkFiles& files) {
  const std::string& first = interfaces.first().name;
  const std::string& second = interfaces.secondName;

  // Files of the usual names go whatever the interfaces are called, before anything is written.
  RemoveStaleIfcfgs(interfaces, files);
  double version = ReadVersion(ver);
  // Newer guests read no ifcfg files and have no network service to restart.
  if ((lowerOs == kFedora || InOtherBand(version)) && HasOnlyNetworkManager()) {
    ConfigureNetworkManager(interfaces, files);
    return;
  }

  WriteIfcfgs(interfaces, files);

  // These run in addition to the version's commands, not instead of them: Fedora 30 with a legacy
  // network service goes on to the last list in BandCommands.
  if (lowerOs == kFedora) {
    RunShell(kFedoraReload + first);
    RunShell(kRestartNetwork);
  }
  for (const std::string& command : BandCommands(version, first, second)) RunShell(command);
}

}  // namespace dorvane
