/*
 * Turns the record's key-value map into the per-interface values that renderers and commands
 * share. BuildRecordInterfaces reads each key through Value, has Interface derive the prefix
 * length from the netmask, and gives the gateway and resolvers to the first interface alone.
 * SetResolvers drops the unset resolvers, and JoinResolvers builds on its result.
 */
#include "linux/network/record_values.h"

#include <utility>

#include "linux/network/mask.h"

namespace dorvane {
namespace {

// The map's keys are read here and nowhere else in the network steps.
std::string Value(const IpInfo& ipInfo, const char* key) {
  // A missing key and an empty value look the same to the callers.
  auto it = ipInfo.find(key);
  return it == ipInfo.end() ? std::string() : it->second;
}

ConfiguredInterface Interface(bool second, std::string name, std::string mac, std::string address,
                              std::string netmask) {
  ConfiguredInterface interface;
  interface.second = second;
  interface.name = std::move(name);
  interface.mac = std::move(mac);
  interface.address = std::move(address);
  interface.netmask = std::move(netmask);
  // Reads the field, because the parameter `netmask` has already been moved from.
  interface.prefixLength = MASK2CIDR(interface.netmask);
  return interface;
}

}  // namespace

std::vector<std::string> SetResolvers(const ConfiguredInterface& interface) {
  std::vector<std::string> resolvers;
  for (const std::string& server : interface.resolvers) {
    if (!server.empty()) resolvers.push_back(server);
  }
  return resolvers;
}

std::string JoinResolvers(const ConfiguredInterface& interface, std::string_view separator) {
  std::string joined;
  for (const std::string& server : SetResolvers(interface)) {
    // Emptiness marks the first server reliably only because SetResolvers passes on no empty
    // strings.
    if (!joined.empty()) joined += separator;
    joined += server;
  }
  return joined;
}

RecordInterfaces BuildRecordInterfaces(const IpInfo& ipInfo) {
  RecordInterfaces interfaces;
  ConfiguredInterface first =
      Interface(false, Value(ipInfo, "name"), Value(ipInfo, "mac"), Value(ipInfo, "ip"), Value(ipInfo, "mask"));
  first.gateway = Value(ipInfo, "gateway");
  first.resolvers = {Value(ipInfo, "dns1"), Value(ipInfo, "dns2")};
  // Added even when the map is empty, so first() has an element to return.
  interfaces.configured.push_back(std::move(first));
  interfaces.secondName = Value(ipInfo, "name1");
  const std::string address = Value(ipInfo, "ip1");
  if (!address.empty() && interfaces.secondName != interfaces.first().name) {
    interfaces.configured.push_back(
        Interface(true, interfaces.secondName, Value(ipInfo, "mac1"), address, Value(ipInfo, "mask1")));
  }
  return interfaces;
}

}  // namespace dorvane
