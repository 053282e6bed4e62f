// Network configuration entry: resolves the record's interfaces and writes the distribution's files.
#ifndef DORVANE_LINUX_NETWORK_SET_IP_H_
#define DORVANE_LINUX_NETWORK_SET_IP_H_

#include <map>
#include <optional>
#include <string>

namespace dorvane {

// The network settings map: "ip", "gateway", "mask", "dns1", "dns2", "mac", "ip1", "gateway1",
// "mask1", "mac1", and after SetIp also "name" and "name1".
using IpInfo = std::map<std::string, std::string>;

// A network field of the record and its key in the map: the one list of them, read by the map's
// builder, the network step's gate and the record's checker.
enum class NetworkValueKind {
  kAddress,    // an IPv4 address
  kNetmask,    // a dotted IPv4 netmask
  kInterface,  // a MAC text or an interface's name, resolved to the kernel's name
};
struct NetworkValue {
  const char* field;
  const char* key;
  NetworkValueKind kind = NetworkValueKind::kAddress;
  bool written = true;  // the network step puts it into files or command lines
};
inline constexpr NetworkValue kNetworkValues[] = {
    {"Ip", "ip"},
    {"NetMask", "mask", NetworkValueKind::kNetmask},
    {"Gateway", "gateway"},
    {"Dns1", "dns1"},
    {"Dns2", "dns2"},
    {"Ip1", "ip1"},
    {"NetMask1", "mask1", NetworkValueKind::kNetmask},
    {"Gateway1", "gateway1", NetworkValueKind::kAddress, false},  // the second interface has no route
    {"Mac", "mac", NetworkValueKind::kInterface},
    {"Mac1", "mac1", NetworkValueKind::kInterface},
};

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
