// Network configuration for Ubuntu and Debian: the interfaces file with the resolver file, or netplan.
#ifndef DORVANE_LINUX_NETWORK_DEBIAN_H_
#define DORVANE_LINUX_NETWORK_DEBIAN_H_

#include <string>

#include "linux/network/ip_info.h"
#include "linux/network/network_files.h"
#include "linux/network/record_values.h"

namespace dorvane {

// Each value escaped as HTML text, but in the resolver file, which takes the resolvers as they stand.
std::string RenderInterfaces(const RecordInterfaces& interfaces);
std::string RenderNetplan(const RecordInterfaces& interfaces);
std::string RenderResolvConf(const ConfiguredInterface& first);

// True for "ubuntu" and "debian" (any letter case) with a non-empty version: the guests this family serves.
bool ServesDebian(const std::string& os_, const std::string& ver);

// The interfaces file and the resolver file, then the interface cycling and the networking restarts.
void ConfigureInterfaces(const RecordInterfaces& interfaces, NetworkFiles& files);

// The netplan file in place of every other, applied, then the interface cycling.
void ConfigureNetplan(const RecordInterfaces& interfaces, NetworkFiles& files);

// For "ubuntu" and "debian" with a version: writes the files (the network files left open in `files`)
// and restarts networking. The netplan way leaves prefix lengths under "mask" and "mask1" of `ipInfo`,
// as the family always has.
void ConfigureDebian(IpInfo& ipInfo, const RecordInterfaces& interfaces, const std::string& os_,
                     const std::string& ver, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_DEBIAN_H_
