#include "linux/network/dhcpcd.h"

#include <utility>
#include <vector>

#include "linux/network/network_files.h"
#include "linux/network/stack.h"
#include "linux/service/init_rows.h"

namespace dorvane {
namespace {

constexpr const char* kConfigPath = "/etc/dhcpcd.conf";
constexpr unsigned kConfigMode = 0644;  // as the distributions ship it
constexpr const char* kDhcpcd = "dhcpcd";

// dhcpcd's own service restarted by the init system whose link enables it; where none does, by
// systemd, whose sign of it is its unit wanted by a target.
void RestartDhcpcdService() {
  for (const InitRow& row : InitRows()) {
    for (std::string_view folder : row.enablingFolders) {
      const std::string found = FindSignPath(std::string(folder) + kDhcpcd);
      if (found.empty()) continue;
      const ManagerCommand restart = row.restart(kDhcpcd, found);
      RunDirect(restart.program, restart.args);
      return;
    }
  }
  const ManagerCommand restart = RowOf(InitSystem::kSystemd).restart(kDhcpcd, "");
  RunDirect(restart.program, restart.args);
}

}  // namespace

std::string RenderDhcpcdBlock(const RecordInterfaces& interfaces) {
  std::string block = std::string(kOwnBlockBegin) + "\n";
  for (const ConfiguredInterface& interface : interfaces.configured) {
    block += "interface " + interface.name + "\n";
    if (!interface.address.empty()) {
      block += "static ip_address=" + interface.address + "/" + interface.prefixLength + "\n";
    }
    if (!interface.gateway.empty()) block += "static routers=" + interface.gateway + "\n";
    std::string servers;
    for (const std::string& server : SetResolvers(interface)) servers += (servers.empty() ? "" : " ") + server;
    if (!servers.empty()) block += "static domain_name_servers=" + servers + "\n";
  }
  return block + std::string(kOwnBlockEnd) + "\n";
}

std::string SetDhcpcdBlock(std::string_view config, std::string_view block) {
  return SetOwnBlock(config, block, BlockPlace::kAtTheEnd);
}

void ConfigureDhcpcd(const RecordInterfaces& interfaces) {
  std::string config;
  if (Sys().ReadFile(kConfigPath, &config)) {
    Sys().ReplaceFile(kConfigPath, SetDhcpcdBlock(config, RenderDhcpcdBlock(interfaces)));
  } else if (Sys().Stat(kConfigPath) == PathStatus::kMissing) {
    Sys().InstallFile(kConfigPath, RenderDhcpcdBlock(interfaces), kConfigMode);
  }  // a file that is there but cannot be read is left alone rather than replaced by the block
  // One request naming every interface: a running dhcpcd takes a second request that follows at once
  // for none, and leaves that interface on the link-local address it fell back to.
  std::vector<std::string> args = {"-n"};
  for (const ConfiguredInterface& interface : interfaces.configured) args.push_back(interface.name);
  if (!Succeeded(RunDirect(kDhcpcd, std::move(args)))) RestartDhcpcdService();
}

}  // namespace dorvane
