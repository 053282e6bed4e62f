// Network configuration for Ubuntu and Debian: the interfaces file with the resolver file, or netplan.
#ifndef DORVANE_LINUX_NETWORK_DEBIAN_H_
#define DORVANE_LINUX_NETWORK_DEBIAN_H_

#include <string>

#include "linux/network/family.h"
#include "linux/network/set_ip.h"

namespace dorvane {

std::string RenderInterfaces(const IpInfo& ipInfo);
std::string RenderNetplan(const IpInfo& ipInfo);  // expects prefix lengths under "mask" and "mask1"
std::string RenderResolvConf(const IpInfo& ipInfo);

// For "ubuntu" and "debian" with a version: writes the files (the network files left open in `files`)
// and restarts networking. The netplan way leaves prefix lengths under "mask" and "mask1".
void ConfigureDebian(IpInfo& ipInfo, const std::string& os_, const std::string& ver, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_DEBIAN_H_
