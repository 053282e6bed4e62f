// Network configuration entry: resolves the record's interfaces and writes the distribution's files.
#ifndef DORVANE_LINUX_NETWORK_SET_IP_H_
#define DORVANE_LINUX_NETWORK_SET_IP_H_

#include <optional>
#include <string>

#include "linux/network/ip_info.h"

namespace dorvane {

// The first of those values that are written, in that order, that is not plain text (IsPlainShellText); nothing when
// every one is. The network step takes a record only when none is found: several ways write files that
// root's shell scripts source, and a quote, a "$" or a ";" there would be run rather than read.
std::optional<NetworkValue> FirstUnplainNetworkValue(const IpInfo& ipInfo);

// Which way SetIp takes on this guest for `os_` and `ver`, and why, as people read it: a family's own
// step, or the stack the guest runs and the signs it shows of it.
std::string NetworkWayReport(const std::string& os_, const std::string& ver);

// Writes the network files for `os_` and `ver` and restarts networking; absorbs every failure. A
// record with a value that is not plain gets nothing at all: no file, no command, not even a look at
// the interfaces.
void SetIp(IpInfo& ipInfo, const std::string& os_, const std::string& ver);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_SET_IP_H_
