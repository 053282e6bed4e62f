// The legacy network service of the ifcfg files, as the Red Hat family's step and the network scripts'
// way both look for it.
#ifndef DORVANE_LINUX_NETWORK_LEGACY_SERVICE_H_
#define DORVANE_LINUX_NETWORK_LEGACY_SERVICE_H_

namespace dorvane {

// The files that belong to the legacy network service; a guest that has none of them has no network
// service to read ifcfg files or to restart.
inline constexpr const char* kLegacyNetworkService[] = {"/etc/rc.d/init.d/network", "/etc/init.d/network",
                                                        "/usr/lib/systemd/system/network.service",
                                                        "/etc/systemd/system/network.service"};

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_LEGACY_SERVICE_H_
