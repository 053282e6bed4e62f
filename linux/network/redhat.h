// Network configuration for the Red Hat family: ifcfg files and restarts by version, or NetworkManager
// keyfiles where NetworkManager alone runs the network.
#ifndef DORVANE_LINUX_NETWORK_REDHAT_H_
#define DORVANE_LINUX_NETWORK_REDHAT_H_

#include <string>

#include "linux/network/family.h"
#include "linux/network/set_ip.h"

namespace dorvane {

std::string RenderIfcfg(const IpInfo& ipInfo);   // the first interface's file
std::string RenderIfcfg1(const IpInfo& ipInfo);  // the second interface's file

// Removes the ifcfg files of the usual names, whatever the interfaces are called.
void RemoveStaleIfcfgs();

// Writes the ifcfg file of each interface (left open in `files`), the first one's old file removed first.
void WriteIfcfgs(const IpInfo& ipInfo, NetworkFiles& files);

// A keyfile for each interface, then each loaded and brought up; NetworkManager keeps running.
void ConfigureNetworkManager(const IpInfo& ipInfo);

// Writes the ifcfg files (left open in `files`) and runs the restart commands for `lowerOs` and `ver`,
// or, on a guest with NetworkManager and no network service, writes and activates keyfiles instead.
// Expects "name" and "name1" in the map.
void ConfigureRedHat(const IpInfo& ipInfo, const std::string& lowerOs, const std::string& ver, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_REDHAT_H_
