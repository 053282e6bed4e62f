// Network configuration through systemd-networkd: one .network file per interface, ahead of the
// distribution's own.
#ifndef DORVANE_LINUX_NETWORK_NETWORKD_H_
#define DORVANE_LINUX_NETWORK_NETWORKD_H_

#include <string>

#include "linux/network/family.h"
#include "linux/network/set_ip.h"

namespace dorvane {

// "10-dorvane-NAME.network", and the same in "/etc/systemd/network". Every file of the folder named
// "10-dorvane-*.network" is the agent's own.
std::string NetworkdFileName(const std::string& name);
std::string NetworkdFilePath(const std::string& name);

// The .network file of the first interface ("name", "ip", "mask", "gateway", "dns1", "dns2") or of the
// `second` ("name1", "ip1", "mask1"), matching the interface as `link` says. A line whose value would be
// empty is left out.
std::string RenderNetworkdFile(const IpInfo& ipInfo, bool second, const LinkMatch& link);

// Removes the agent's files of interfaces the record no longer configures, writes the others and has
// systemd-networkd take them. Expects "name" and "name1" in the map.
void ConfigureNetworkd(const IpInfo& ipInfo);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_NETWORKD_H_
