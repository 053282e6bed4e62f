#include "linux/network/networkd.h"

#include <vector>

#include "linux/network/mask.h"

namespace dorvane {
namespace {

constexpr const char* kNetworkDirectory = "/etc/systemd/network";
constexpr unsigned kNetworkDirectoryMode = 0755;
// "10-" sorts before the distributions' own files ("20-", "80-", "99-"): the first file that matches a
// link configures it, so ours win without theirs being removed.
constexpr std::string_view kFileNamePrefix = "10-dorvane-";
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

std::string RenderNetworkdFile(const IpInfo& ipInfo, bool second, const LinkMatch& link) {
  const std::string suffix = second ? "1" : "";
  std::string text = "[Match]\n";
  if (!link.mac.empty()) text += "MACAddress=" + link.mac + "\n";
  if (link.byName || link.mac.empty()) text += "Name=" + Value(ipInfo, "name" + suffix) + "\n";
  text += "\n[Network]\n";
  const std::string ip = Value(ipInfo, "ip" + suffix);
  if (!ip.empty()) text += "Address=" + ip + "/" + MASK2CIDR(Value(ipInfo, "mask" + suffix)) + "\n";
  if (!second) {
    const std::string gateway = Value(ipInfo, "gateway");
    if (!gateway.empty()) text += "Gateway=" + gateway + "\n";
    for (const std::string& server : Resolvers(ipInfo)) text += "DNS=" + server + "\n";
  }
  // Only the record's addresses: no link-local address, no address from router advertisements.
  text += "LinkLocalAddressing=no\nIPv6AcceptRA=no\n";
  return text;
}

void ConfigureNetworkd(const IpInfo& ipInfo) {
  if (Sys().Stat(kNetworkDirectory) == PathStatus::kMissing) {
    Sys().MakeDirectory(kNetworkDirectory, kNetworkDirectoryMode);
  }
  const std::vector<ConfiguredInterface> configured = ConfiguredInterfaces(ipInfo);
  std::vector<std::string> keep;
  for (const ConfiguredInterface& interface : configured) keep.push_back(NetworkdFileName(interface.name));
  // The reload below has the daemon drop what the removed files configured.
  RemoveOwnFiles(
      kNetworkDirectory,
      [](const std::string& name) { return name.starts_with(kFileNamePrefix) && name.ends_with(kFileSuffix); }, keep);

  const std::vector<Interface> interfaces = CurrentInterfaces();
  std::vector<std::string> written;
  for (const ConfiguredInterface& interface : configured) {
    const LinkMatch link = MatchLink(interfaces, ipInfo, interface.second);
    const std::string text = RenderNetworkdFile(ipInfo, interface.second, link);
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
