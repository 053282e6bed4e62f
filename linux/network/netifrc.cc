/*
 * Turns the record's interfaces into a marked block of variable settings, puts that block into
 * netifrc's configuration file and restarts one service per interface. The file is written before
 * the first restart, so that the services come up with the new settings.
 */
#include "linux/network/netifrc.h"

#include <vector>

#include "linux/network/network_files.h"
#include "linux/system/system.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr const char* kConfigPath = "/etc/conf.d/net";
constexpr unsigned kConfigMode = 0644;  // as the distribution ships it
constexpr const char* kServicePrefix = "/etc/init.d/net.";
constexpr const char* kLoopbackService = "net.lo";  // every interface's service is a link to it
constexpr const char* kRcService = "rc-service";
// Keeps the administrator's lines on the same side of the block from one record to the next.
constexpr BlockPlace kBlockPlace = BlockPlace::kWhereItStood;

// netifrc's own spelling of an interface name in a variable's name.
std::string VariableName(const std::string& name) {
  std::string variable = name;
  for (char& c : variable) {
    if (!IsLetter(c) && !IsDigit(c) && c != '_') c = '_';
  }
  return variable;
}

std::string Setting(const std::string& key, const std::string& name, const std::string& value) {
  return key + "_" + VariableName(name) + "=\"" + value + "\"\n";
}

}  // namespace

std::string RenderNetifrcBlock(const RecordInterfaces& interfaces) {
  // The marker lines are written even when no setting follows, so a later record still finds the
  // block to replace.
  std::string block = std::string(kOwnBlockBegin) + "\n";
  for (const ConfiguredInterface& interface : interfaces.configured) {
    if (!interface.address.empty()) {
      block += Setting("config", interface.name, interface.address + "/" + interface.prefixLength);
    }
    if (!interface.gateway.empty()) block += Setting("routes", interface.name, "default via " + interface.gateway);
    const std::string servers = JoinResolvers(interface, " ");
    if (!servers.empty()) block += Setting("dns_servers", interface.name, servers);
  }
  return block + std::string(kOwnBlockEnd) + "\n";
}

std::string SetNetifrcBlock(std::string_view config, std::string_view block) {
  return SetOwnBlock(config, block, kBlockPlace);
}

void ConfigureNetifrc(const RecordInterfaces& interfaces, NetworkFiles& /*files*/) {
  SetOwnBlockInFile(kConfigPath, RenderNetifrcBlock(interfaces), kBlockPlace, kConfigMode);
  for (const ConfiguredInterface& interface : interfaces.configured) {
    // The service keeps the interface's real name: enp0s3.100 gives net.enp0s3.100, though its
    // variables end in enp0s3_100.
    const std::string service = kServicePrefix + interface.name;
    // The link target is relative, so it resolves to net.lo in the same folder. Anything already
    // at that path is left alone.
    if (Sys().Stat(service) == PathStatus::kMissing) Sys().Symlink(kLoopbackService, service);
    RunDirect(kRcService, {"net." + interface.name, "restart"});
  }
}

}  // namespace dorvane
