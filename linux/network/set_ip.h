// Network configuration entry: resolves the record's interfaces and writes the distribution's files.
#ifndef DORVANE_LINUX_NETWORK_SET_IP_H_
#define DORVANE_LINUX_NETWORK_SET_IP_H_

#include <map>
#include <string>

namespace dorvane {

// The network settings map: "ip", "gateway", "mask", "dns1", "dns2", "mac", "ip1", "gateway1",
// "mask1", "mac1", and after SetIp also "name" and "name1".
using IpInfo = std::map<std::string, std::string>;

// Writes the network files for `os_` and `ver` and restarts networking; absorbs every failure.
void SetIp(IpInfo& ipInfo, const std::string& os_, const std::string& ver);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_SET_IP_H_
