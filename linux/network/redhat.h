// Network configuration for the Red Hat family: ifcfg files and restarts by version, or NetworkManager
// keyfiles where NetworkManager alone runs the network.
#ifndef DORVANE_LINUX_NETWORK_REDHAT_H_
#define DORVANE_LINUX_NETWORK_REDHAT_H_

#include <string>
#include <string_view>

#include "linux/network/network_files.h"
#include "linux/network/record_values.h"

namespace dorvane {

// The ifcfg file of the first interface, and of the second, each value escaped as HTML text.
std::string RenderIfcfg(const ConfiguredInterface& first);
std::string RenderIfcfg1(const ConfiguredInterface& second);

// Removes the ifcfg files of the usual names, whatever the interfaces are called: a step of its own
// wherever NetworkManager or the network scripts take over from them.
void RemoveStaleIfcfgs(const RecordInterfaces& interfaces, NetworkFiles& files);

// Writes the ifcfg file of each interface (left open in `files`), each beginning with `head`, the first
// one's old file removed first.
void WriteIfcfgs(const RecordInterfaces& interfaces, NetworkFiles& files, std::string_view head = "");

// "ifcfg-NAME", and the same in /etc/sysconfig/network-scripts.
std::string IfcfgName(const std::string& name);
std::string IfcfgPath(const std::string& name);

// Writes the ifcfg files (left open in `files`) and runs the restart commands for `lowerOs` and `ver`,
// or, on a guest with NetworkManager and no network service, writes and activates keyfiles instead.
void ConfigureRedHat(const RecordInterfaces& interfaces, const std::string& lowerOs, const std::string& ver,
                     NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_REDHAT_H_
