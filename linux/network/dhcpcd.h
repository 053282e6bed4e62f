// Network configuration through dhcpcd where it is the guest's network service: a block of
// /etc/dhcpcd.conf that the agent marks as its own, the running dhcpcd told to take it.
#ifndef DORVANE_LINUX_NETWORK_DHCPCD_H_
#define DORVANE_LINUX_NETWORK_DHCPCD_H_

#include <string>
#include <string_view>

#include "linux/network/record_values.h"

namespace dorvane {

// Where runit and OpenRC enable dhcpcd's own service (a "*" stands for any runlevel); systemd's sign is
// its unit wanted by a target.
inline constexpr const char* kDhcpcdServiceLinks[] = {"/etc/runit/runsvdir/default/dhcpcd", "/var/service/dhcpcd",
                                                      "/etc/runlevels/*/dhcpcd"};
inline constexpr const char* kDhcpcdUnit = "dhcpcd.service";

// The agent's block: per interface "interface NAME" and "static ip_address=IP/PREFIX"; on the first
// also "static routers=GATEWAY" and "static domain_name_servers=DNS1 DNS2" (the resolvers that are
// set); a line whose value would be empty is left out. Between a first and a last line that mark it as
// the agent's, each ended by a line feed.
std::string RenderDhcpcdBlock(const RecordInterfaces& interfaces);

// `config` without the agent's blocks (each from its first line to its last, or to the end when that is
// missing), every other line kept byte for byte, and `block` at its end: an interface's settings run to
// the next "interface" line, so only there can the block take none of the administrator's lines.
std::string SetDhcpcdBlock(std::string_view config, std::string_view block);

// Writes the block and has the running dhcpcd read it again and rebind the record's interfaces, all in
// one request; where that fails, restarts dhcpcd's service through the init system that enabled it.
void ConfigureDhcpcd(const RecordInterfaces& interfaces);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_DHCPCD_H_
