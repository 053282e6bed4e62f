// Network configuration through netifrc, the network scripts of OpenRC: a block of /etc/conf.d/net that
// the agent marks as its own, one net.NAME service per interface, each restarted.
#ifndef DORVANE_LINUX_NETWORK_NETIFRC_H_
#define DORVANE_LINUX_NETWORK_NETIFRC_H_

#include <string>
#include <string_view>

#include "linux/network/network_files.h"
#include "linux/network/record_values.h"

namespace dorvane {

// The agent's block: per interface "config_NAME="IP/PREFIX"", on the first also
// "routes_NAME="default via GATEWAY"" and "dns_servers_NAME="DNS1 DNS2"" (the resolvers that are set);
// a line whose value would be empty is left out. NAME is the interface's name as netifrc spells it in
// a variable: every character other than a letter, a digit or "_" becomes "_". Between a first and a
// last line that mark it as the agent's, each ended by a line feed.
std::string RenderNetifrcBlock(const RecordInterfaces& interfaces);

// `config` with the agent's block, from its first line to its last (or to the end when that is
// missing), replaced by `block`, every other line kept byte for byte; `block` appended when there is
// none. Further blocks of the agent's are dropped.
std::string SetNetifrcBlock(std::string_view config, std::string_view block);

// Writes the block, links /etc/init.d/net.NAME to net.lo where it is missing and restarts each
// interface's service.
void ConfigureNetifrc(const RecordInterfaces& interfaces, NetworkFiles& files);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_NETIFRC_H_
