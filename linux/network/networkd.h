// Network configuration through systemd-networkd: one .network file per interface, ahead of the
// distribution's own.
#ifndef DORVANE_LINUX_NETWORK_NETWORKD_H_
#define DORVANE_LINUX_NETWORK_NETWORKD_H_

#include <string>

#include "linux/network/interfaces_tag.h"
#include "linux/network/network_files.h"
#include "linux/network/record_values.h"

namespace dorvane {

// "09-dorvane-NAME.network", and the same in "/etc/systemd/network". Every file of the folder named
// "09-dorvane-*.network", or "10-dorvane-*.network" as they were once named, is the agent's own.
std::string NetworkdFileName(const std::string& name);
std::string NetworkdFilePath(const std::string& name);

// The .network file of `interface`, matching it as `link` says. A line whose value would be empty is
// left out.
std::string RenderNetworkdFile(const ConfiguredInterface& interface, const LinkMatch& link);

// Removes the agent's files of interfaces the record no longer configures, writes the others and has
// systemd-networkd take them.
void ConfigureNetworkd(const RecordInterfaces& interfaces, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_NETWORKD_H_
