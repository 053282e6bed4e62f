/*
 * Turns the record's interfaces into wicked's files and has the system load them. ConfigureWicked
 * drives it in a fixed order: stale files go, new ones are installed, the static servers are
 * edited, then netconfig runs before wicked. The Render functions and SetStaticServers only build
 * text from their arguments, while ConfigureWicked does the file access. The reload list, filled
 * during removal and installation, decides whether wicked runs at all.
 */
#include "linux/network/wicked.h"

#include <algorithm>

#include "linux/network/network_files.h"

namespace dorvane {
namespace {

constexpr const char* kFolder = "/etc/sysconfig/network";
constexpr std::string_view kIfcfgPrefix = "ifcfg-";
constexpr std::string_view kRoutePrefix = "ifroute-";
constexpr const char* kConfigPath = "/etc/sysconfig/network/config";
// As the distribution's own ifcfg files; a route file holds nothing secret.
constexpr unsigned kIfcfgMode = 0600;
constexpr unsigned kRouteMode = 0644;
// The "=" belongs to the key, so a longer variable name with the same beginning does not match.
constexpr std::string_view kStaticServersKey = "NETCONFIG_DNS_STATIC_SERVERS=";
constexpr const char* kNetconfig = "netconfig";
constexpr const char* kWicked = "wicked";

}  // namespace

std::string RenderWickedIfcfg(const ConfiguredInterface& interface) {
  std::string text = std::string(kOwnFileLine) + "BOOTPROTO='static'\nSTARTMODE='auto'\n";
  if (!interface.address.empty()) text += "IPADDR='" + interface.address + "/" + interface.prefixLength + "'\n";
  return text;
}

// Destination, gateway, netmask ("-": given by the destination) and interface.
std::string RenderWickedRoute(const ConfiguredInterface& first) {
  return std::string(kOwnFileLine) + "default " + first.gateway + " - " + first.name + "\n";
}

// An empty `resolvers` would yield the key with "" and so clear the servers; ConfigureWicked does
// not call it then.
std::string SetStaticServers(std::string_view config, const std::vector<std::string>& resolvers) {
  std::string line(kStaticServersKey);
  line += '"';
  for (size_t i = 0; i < resolvers.size(); ++i) line += (i ? " " : "") + resolvers[i];
  line += '"';

  std::string result;
  bool replaced = false;
  while (!config.empty()) {
    size_t end = config.find('\n');
    std::string_view current = config.substr(0, end);
    // On a last line without a line feed `end` is npos, and npos + 1 wraps to 0: nothing would be
    // removed and the loop would never end.
    config.remove_prefix(end == std::string_view::npos ? config.size() : end + 1);
    if (current.starts_with(kStaticServersKey)) {
      result += line;
      replaced = true;
    } else {
      result += current;
    }
    // Added only where the input had one, so an unterminated last line stays unterminated.
    if (end != std::string_view::npos) result += '\n';
  }
  if (!replaced) {
    // Keeps the new line from joining an unterminated last one; the empty check must come first,
    // as back() needs a character.
    if (!result.empty() && result.back() != '\n') result += '\n';
    result += line + "\n";
  }
  return result;
}

void ConfigureWicked(const RecordInterfaces& interfaces, NetworkFiles& /*files*/) {
  const ConfiguredInterface& first = interfaces.first();
  // Decides both what is kept and what is written; the two must agree.
  const bool route = !first.gateway.empty();
  // Bare file names such as "ifcfg-ens3", without the folder.
  std::vector<std::string> keep;
  for (const ConfiguredInterface& interface : interfaces.configured) {
    keep.push_back(std::string(kIfcfgPrefix) + interface.name);
  }
  if (route) keep.push_back(std::string(kRoutePrefix) + first.name);
  const std::vector<std::string> removed = RemoveOwnFiles(
      kFolder,
      [](const std::string& name) {
        return (name.starts_with(kIfcfgPrefix) || name.starts_with(kRoutePrefix)) &&
               IsOwnFile(std::string(kFolder) + "/" + name);
      },
      keep);

  std::vector<std::string> reload;  // the interfaces written, then those whose files went
  for (const ConfiguredInterface& interface : interfaces.configured) {
    const std::string path = std::string(kFolder) + "/" + std::string(kIfcfgPrefix) + interface.name;
    if (Sys().InstallFile(path, RenderWickedIfcfg(interface), kIfcfgMode)) {
      reload.push_back(interface.name);
    }
  }
  if (route) {
    const std::string path = std::string(kFolder) + "/" + std::string(kRoutePrefix) + first.name;
    Sys().InstallFile(path, RenderWickedRoute(first), kRouteMode);
  }
  // wicked takes down an interface whose configuration is gone only when it is named.
  for (const std::string& name : removed) {
    if (!name.starts_with(kIfcfgPrefix)) continue;
    const std::string interface = name.substr(kIfcfgPrefix.size());
    // "ifcfg-ens4" gives "ens4", added once even if already listed.
    if (std::find(reload.begin(), reload.end(), interface) == reload.end()) reload.push_back(interface);
  }
  const std::vector<std::string> resolvers = SetResolvers(first);
  std::string config;
  // A configuration that cannot be read is left alone rather than replaced by one line.
  if (!resolvers.empty() && Sys().ReadFile(kConfigPath, &config)) {
    Sys().ReplaceFile(kConfigPath, SetStaticServers(config, resolvers));
  }

  RunDirect(kNetconfig, {"update", "-f"});
  if (reload.empty()) return;  // with no name wicked reloads nothing
  // Inserted only after the empty check, which it would defeat; the arguments become "ifreload
  // ens3 ens4".
  reload.insert(reload.begin(), "ifreload");
  RunDirect(kWicked, reload);
}

}  // namespace dorvane
