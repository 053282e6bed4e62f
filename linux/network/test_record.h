// The record the network tests start from: two interfaces with every value, the first MAC in capitals
// and the second in lower case, as platforms send them.
#ifndef DORVANE_LINUX_NETWORK_TEST_RECORD_H_
#define DORVANE_LINUX_NETWORK_TEST_RECORD_H_

#include "linux/network/record_values.h"
#include "linux/network/set_ip.h"

namespace dorvane {

// As the pass hands it to SetIp: without "name" and "name1".
inline IpInfo TestIpInfo() {
  return {{"ip", "192.0.2.10"},      {"gateway", "192.0.2.1"},    {"mask", "255.255.255.0"},
          {"dns1", "198.51.100.53"}, {"dns2", "198.51.100.54"},   {"mac", "52:54:00:AB:CD:03"},
          {"ip1", "203.0.113.10"},   {"gateway1", "203.0.113.1"}, {"mask1", "255.255.254.0"},
          {"mac1", "52:54:00:ab:cd:04"}};
}

// As the renderers take it, SetIp having named the interfaces ens3 and ens4.
inline IpInfo NamedTestIpInfo() {
  IpInfo info = TestIpInfo();
  info["name"] = "ens3";
  info["name1"] = "ens4";
  return info;
}

// The interfaces of a named map, as SetIp hands them to every way.
inline RecordInterfaces TestInterfaces(const IpInfo& named = NamedTestIpInfo()) { return BuildRecordInterfaces(named); }

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_TEST_RECORD_H_
