// Network configuration through NetworkManager: a keyfile of the agent's for each interface, loaded and
// brought up, for the Red Hat family's newer guests and for every other guest that runs NetworkManager.
#ifndef DORVANE_LINUX_NETWORK_NETWORK_MANAGER_H_
#define DORVANE_LINUX_NETWORK_NETWORK_MANAGER_H_

#include "linux/network/network_files.h"
#include "linux/network/record_values.h"

namespace dorvane {

// A keyfile for each interface, then each loaded and brought up; NetworkManager keeps running.
void ConfigureNetworkManager(const RecordInterfaces& interfaces, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_NETWORK_MANAGER_H_
