#include "linux/network/netifrc.h"

#include <vector>

#include "linux/network/mask.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr const char* kConfigPath = "/etc/conf.d/net";
constexpr unsigned kConfigMode = 0644;  // as the distribution ships it
constexpr const char* kServicePrefix = "/etc/init.d/net.";
constexpr const char* kLoopbackService = "net.lo";  // every interface's service is a link to it
constexpr const char* kRcService = "rc-service";
constexpr std::string_view kBegin = "# BEGIN dorvane: the provisioning record's network; the next record replaces it";
constexpr std::string_view kEnd = "# END dorvane";

// netifrc's own spelling of an interface name in a variable's name.
std::string VariableName(const std::string& name) {
  std::string variable = name;
  for (char& c : variable) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !IsDigit(c) && c != '_') c = '_';
  }
  return variable;
}

std::string Setting(const std::string& key, const std::string& name, const std::string& value) {
  return key + "_" + VariableName(name) + "=\"" + value + "\"\n";
}

}  // namespace

std::string RenderNetifrcBlock(const IpInfo& ipInfo) {
  std::string block = std::string(kBegin) + "\n";
  for (const ConfiguredInterface& interface : ConfiguredInterfaces(ipInfo)) {
    const std::string suffix = interface.second ? "1" : "";
    const std::string ip = Value(ipInfo, "ip" + suffix);
    if (!ip.empty()) block += Setting("config", interface.name, ip + "/" + MASK2CIDR(Value(ipInfo, "mask" + suffix)));
    if (interface.second) continue;
    const std::string gateway = Value(ipInfo, "gateway");
    if (!gateway.empty()) block += Setting("routes", interface.name, "default via " + gateway);
    std::string servers;
    for (const std::string& server : Resolvers(ipInfo)) servers += (servers.empty() ? "" : " ") + server;
    if (!servers.empty()) block += Setting("dns_servers", interface.name, servers);
  }
  return block + std::string(kEnd) + "\n";
}

std::string SetNetifrcBlock(std::string_view config, std::string_view block) {
  std::string result;
  bool placed = false;
  bool inside = false;
  while (!config.empty()) {
    size_t end = config.find('\n');
    std::string_view line = config.substr(0, end);
    std::string_view whole = config.substr(0, end == std::string_view::npos ? config.size() : end + 1);
    config.remove_prefix(whole.size());
    if (!inside && line == kBegin) {
      inside = true;
      if (!placed) result += block;
      placed = true;
    } else if (inside) {
      inside = line != kEnd;
    } else {
      result += whole;
    }
  }
  if (!placed) {
    if (!result.empty() && result.back() != '\n') result += '\n';
    result += block;
  }
  return result;
}

void ConfigureNetifrc(const IpInfo& ipInfo) {
  std::string config;
  bool readable = Sys().ReadFile(kConfigPath, &config);
  if (readable) {
    Sys().ReplaceFile(kConfigPath, SetNetifrcBlock(config, RenderNetifrcBlock(ipInfo)));
  } else if (Sys().Stat(kConfigPath) == PathStatus::kMissing) {
    Sys().InstallFile(kConfigPath, RenderNetifrcBlock(ipInfo), kConfigMode);
  }  // a file that is there but cannot be read is left alone rather than replaced by the block
  for (const ConfiguredInterface& interface : ConfiguredInterfaces(ipInfo)) {
    const std::string service = kServicePrefix + interface.name;
    if (Sys().Stat(service) == PathStatus::kMissing) Sys().Symlink(kLoopbackService, service);
    RunDirect(kRcService, {"net." + interface.name, "restart"});
  }
}

}  // namespace dorvane
