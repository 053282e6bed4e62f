// The record's network values as every way's step takes them: one value per interface the record
// configures, built once from the map after SetIp has named the interfaces, so that no step looks a
// value up by its key.
#ifndef DORVANE_LINUX_NETWORK_RECORD_VALUES_H_
#define DORVANE_LINUX_NETWORK_RECORD_VALUES_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "linux/network/ip_info.h"

namespace dorvane {

// An interface the record configures, with its values as the record gives them.
struct ConfiguredInterface {
  bool second = false;       // the one the record describes by Ip1, NetMask1 and Mac1
  std::string name;          // the kernel's name that the record's MAC text resolved to
  std::string mac;           // the record's MAC text, as it gives it: not the address the system reports
  std::string address;       // possibly empty
  std::string netmask;       // dotted
  std::string prefixLength;  // of the netmask, as decimal text; "0" for a netmask that is none
  // The first interface's alone: empty on the second.
  std::string gateway;
  std::array<std::string, 2> resolvers;  // Dns1 and Dns2, either possibly empty
};

// The resolvers of `interface` that are set, in order.
std::vector<std::string> SetResolvers(const ConfiguredInterface& interface);

// Those resolvers with `separator` between each two; empty when none is set.
std::string JoinResolvers(const ConfiguredInterface& interface, std::string_view separator);

// Every interface of a record, built once by SetIp.
struct RecordInterfaces {
  // The first, then the second when it is configured: only with an address of its own, on an interface
  // other than the first, for otherwise its files would take the first one's place or carry options
  // with no value.
  std::vector<ConfiguredInterface> configured;
  // What the second MAC text resolved to, configured or not: the families' commands name it either way.
  std::string secondName;

  const ConfiguredInterface& first() const { return configured.front(); }
  const ConfiguredInterface* second() const { return configured.size() > 1 ? &configured[1] : nullptr; }
};

// The interfaces of `ipInfo`, whose "name" and "name1" SetIp has set.
RecordInterfaces BuildRecordInterfaces(const IpInfo& ipInfo);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_RECORD_VALUES_H_
