// Network configuration through wicked: ifcfg(5) and routes(5) files in /etc/sysconfig/network, the
// resolvers through netconfig's static servers.
#ifndef DORVANE_LINUX_NETWORK_WICKED_H_
#define DORVANE_LINUX_NETWORK_WICKED_H_

#include <string>
#include <string_view>
#include <vector>

#include "linux/network/network_files.h"
#include "linux/network/record_values.h"

namespace dorvane {

// Each file the agent writes begins with kOwnFileLine.

// The ifcfg file of `interface`.
std::string RenderWickedIfcfg(const ConfiguredInterface& interface);

// The first interface's default route through its gateway; expects it to be set.
std::string RenderWickedRoute(const ConfiguredInterface& first);

// netconfig's configuration with its static servers set to `resolvers`: every line of that key
// replaced in place, or one appended when there is none; every other line kept byte for byte.
std::string SetStaticServers(std::string_view config, const std::vector<std::string>& resolvers);

// Removes the agent's own ifcfg and ifroute files that the record no longer configures (the
// administrator's, without the agent's first line, stay), writes the others and has netconfig and
// wicked take them.
void ConfigureWicked(const RecordInterfaces& interfaces, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_WICKED_H_
