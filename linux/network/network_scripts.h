// Network configuration through the legacy network scripts, for guests outside the families that run
// them: the Red Hat ifcfg files, then the network service restarted.
#ifndef DORVANE_LINUX_NETWORK_NETWORK_SCRIPTS_H_
#define DORVANE_LINUX_NETWORK_NETWORK_SCRIPTS_H_

#include "linux/network/legacy_service.h"
#include "linux/network/network_files.h"
#include "linux/network/record_values.h"

namespace dorvane {

// The ifcfg files, each beginning with kOwnFileLine, the agent's own that the record no longer writes
// removed first; then the network service restarted. NetworkManager is left be.
void ConfigureNetworkScripts(const RecordInterfaces& interfaces, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_NETWORK_SCRIPTS_H_
