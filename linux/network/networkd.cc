#include "linux/network/networkd.h"

#include <vector>

#include "linux/network/network_files.h"

namespace dorvane {
namespace {

constexpr const char* kNetworkDirectory = "/etc/systemd/network";
constexpr unsigned kNetworkDirectoryMode = 0755;
// systemd-networkd takes the first file, in the order of the names, that matches a link. "09-" sorts
// before other provisioning agents' files ("10-cloud-init-NAME", "10-netplan-NAME"), which templates
// often keep, and before the distributions' own ("20-", "80-", "99-"), so ours win without theirs being
// removed; "00-" to "08-" stay free for an administrator's file that must win over ours.
constexpr std::string_view kFileNamePrefix = "09-dorvane-";
// The name the agent's files had before; such files are as much its own.
constexpr std::string_view kOldFileNamePrefix = "10-dorvane-";
constexpr std::string_view kFileSuffix = ".network";
constexpr unsigned kFileMode = 0644;
constexpr const char* kNetworkctl = "networkctl";
constexpr const char* kSystemctl = "systemctl";
constexpr const char* kNetworkdService = "systemd-networkd";

}  // namespace

std::string NetworkdFileName(const std::string& name) {
  return std::string(kFileNamePrefix) + name + std::string(kFileSuffix);
}

std::string NetworkdFilePath(const std::string& name) {
  return std::string(kNetworkDirectory) + "/" + NetworkdFileName(name);
}

std::string RenderNetworkdFile(const ConfiguredInterface& interface, const LinkMatch& link) {
  std::string text = "[Match]\n";
  if (!link.mac.empty()) text += "MACAddress=" + link.mac + "\n";
  if (link.byName || link.mac.empty()) text += "Name=" + interface.name + "\n";
  text += "\n[Network]\n";
  if (!interface.address.empty()) text += "Address=" + interface.address + "/" + interface.prefixLength + "\n";
  if (!interface.gateway.empty()) text += "Gateway=" + interface.gateway + "\n";
  for (const std::string& server : SetResolvers(interface)) text += "DNS=" + server + "\n";
  // Only the record's addresses: no link-local address, no address from router advertisements.
  text += "LinkLocalAddressing=no\nIPv6AcceptRA=no\n";
  return text;
}

void ConfigureNetworkd(const RecordInterfaces& interfaces, NetworkFiles& /*files*/) {
  if (Sys().Stat(kNetworkDirectory) == PathStatus::kMissing) {
    Sys().MakeDirectory(kNetworkDirectory, kNetworkDirectoryMode);
  }
  std::vector<std::string> keep;
  for (const ConfiguredInterface& interface : interfaces.configured) keep.push_back(NetworkdFileName(interface.name));
  // The reload below has the daemon drop what the removed files configured.
  RemoveOwnFiles(
      kNetworkDirectory,
      [](const std::string& name) {
        return (name.starts_with(kFileNamePrefix) || name.starts_with(kOldFileNamePrefix)) && name.ends_with(kFileSuffix);
      },
      keep);

  const std::vector<Interface> links = CurrentInterfaces();
  std::vector<std::string> written;
  for (const ConfiguredInterface& interface : interfaces.configured) {
    const std::string text = RenderNetworkdFile(interface, MatchLink(links, interface));
    if (Sys().InstallFile(NetworkdFilePath(interface.name), text, kFileMode)) written.push_back(interface.name);
  }
  // A daemon too old to reload its files, or not running at all, reads them as it starts.
  if (!Succeeded(RunDirect(kNetworkctl, {"reload"}))) {
    RunDirect(kSystemctl, {"restart", kNetworkdService});
    return;
  }
  for (const std::string& name : written) RunDirect(kNetworkctl, {"reconfigure", name});
}

}  // namespace dorvane
