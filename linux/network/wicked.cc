#include "linux/network/wicked.h"

#include "linux/network/mask.h"

namespace dorvane {
namespace {

constexpr const char* kIfcfgPrefix = "/etc/sysconfig/network/ifcfg-";
constexpr const char* kRoutePrefix = "/etc/sysconfig/network/ifroute-";
constexpr const char* kConfigPath = "/etc/sysconfig/network/config";
// As the distribution's own ifcfg files; a route file holds nothing secret.
constexpr unsigned kIfcfgMode = 0600;
constexpr unsigned kRouteMode = 0644;
constexpr std::string_view kStaticServersKey = "NETCONFIG_DNS_STATIC_SERVERS=";
constexpr const char* kNetconfig = "netconfig";
constexpr const char* kWicked = "wicked";

}  // namespace

std::string RenderWickedIfcfg(const IpInfo& ipInfo, bool second) {
  const std::string suffix = second ? "1" : "";
  std::string text = "BOOTPROTO='static'\nSTARTMODE='auto'\n";
  const std::string ip = Value(ipInfo, "ip" + suffix);
  if (!ip.empty()) text += "IPADDR='" + ip + "/" + MASK2CIDR(Value(ipInfo, "mask" + suffix)) + "'\n";
  return text;
}

// Destination, gateway, netmask ("-": given by the destination) and interface.
std::string RenderWickedRoute(const IpInfo& ipInfo) {
  return "default " + Value(ipInfo, "gateway") + " - " + Value(ipInfo, "name") + "\n";
}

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
    config.remove_prefix(end == std::string_view::npos ? config.size() : end + 1);
    if (current.starts_with(kStaticServersKey)) {
      result += line;
      replaced = true;
    } else {
      result += current;
    }
    if (end != std::string_view::npos) result += '\n';
  }
  if (!replaced) {
    if (!result.empty() && result.back() != '\n') result += '\n';
    result += line + "\n";
  }
  return result;
}

void ConfigureWicked(const IpInfo& ipInfo) {
  std::vector<std::string> written;
  for (bool second : {false, true}) {
    if (second && !HasSecondInterface(ipInfo)) break;
    const std::string name = Value(ipInfo, second ? "name1" : "name");
    if (Sys().InstallFile(kIfcfgPrefix + name, RenderWickedIfcfg(ipInfo, second), kIfcfgMode)) {
      written.push_back(name);
    }
  }
  if (!Value(ipInfo, "gateway").empty()) {
    Sys().InstallFile(kRoutePrefix + Value(ipInfo, "name"), RenderWickedRoute(ipInfo), kRouteMode);
  }
  const std::vector<std::string> resolvers = Resolvers(ipInfo);
  std::string config;
  // A configuration that cannot be read is left alone rather than replaced by one line.
  if (!resolvers.empty() && Sys().ReadFile(kConfigPath, &config)) {
    Sys().ReplaceFile(kConfigPath, SetStaticServers(config, resolvers));
  }

  RunDirect(kNetconfig, {"update", "-f"});
  if (written.empty()) return;  // with no name wicked reloads nothing
  std::vector<std::string> reload = {"ifreload"};
  reload.insert(reload.end(), written.begin(), written.end());
  RunDirect(kWicked, reload);
}

}  // namespace dorvane
