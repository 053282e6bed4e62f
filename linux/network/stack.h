// The network stack a guest runs, for guests that neither family serves: the first way of the probe
// table whose signs the guest shows, and the step that configures the network through it.
#ifndef DORVANE_LINUX_NETWORK_STACK_H_
#define DORVANE_LINUX_NETWORK_STACK_H_

#include <string_view>

#include "linux/network/family.h"
#include "linux/network/set_ip.h"

namespace dorvane {

// In the order they are probed.
enum class NetworkWay { kNone, kNetworkManager, kNetplan, kIfupdown, kNetworkScripts, kSystemdNetworkd, kWicked };

// "NetworkManager", "netplan", ...; "none".
std::string_view NetworkWayName(NetworkWay way);

// The first way whose signs the guest shows; kNone when it shows none.
NetworkWay ProbeNetworkWay();

// Configures the network through `way` (nothing for kNone). Expects "name" and "name1" in the map; the
// netplan way leaves prefix lengths under "mask" and "mask1".
void ConfigureNetworkWay(NetworkWay way, IpInfo& ipInfo, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_STACK_H_
