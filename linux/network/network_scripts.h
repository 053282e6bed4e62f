// Network configuration through the legacy network scripts, for guests outside the families that run
// them: the Red Hat ifcfg files, then the network service restarted.
#ifndef DORVANE_LINUX_NETWORK_NETWORK_SCRIPTS_H_
#define DORVANE_LINUX_NETWORK_NETWORK_SCRIPTS_H_

#include "linux/network/network_files.h"
#include "linux/network/record_values.h"

namespace dorvane {

// The files that belong to the legacy network service; a guest that has none of them has no network
// service to read ifcfg files or to restart.
inline constexpr const char* kLegacyNetworkService[] = {"/etc/rc.d/init.d/network", "/etc/init.d/network",
                                                        "/usr/lib/systemd/system/network.service",
                                                        "/etc/systemd/system/network.service"};

// The ifcfg files, then the network service restarted; NetworkManager is left be.
void ConfigureNetworkScripts(const RecordInterfaces& interfaces, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_NETWORK_SCRIPTS_H_
