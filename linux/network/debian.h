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

// True for "ubuntu" and "debian" (any letter case) with a non-empty version: the guests this family serves.
bool ServesDebian(const std::string& os_, const std::string& ver);

// The interfaces file and the resolver file, then the interface cycling and the networking restarts.
void ConfigureInterfaces(const IpInfo& ipInfo, NetworkFiles& files);

// The netplan file in place of every other, applied, then the interface cycling. Leaves prefix
// lengths under "mask" and "mask1".
void ConfigureNetplan(IpInfo& ipInfo, NetworkFiles& files);

// For "ubuntu" and "debian" with a version: writes the files (the network files left open in `files`)
// and restarts networking. The netplan way leaves prefix lengths under "mask" and "mask1".
void ConfigureDebian(IpInfo& ipInfo, const std::string& os_, const std::string& ver, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_DEBIAN_H_
