// The record's network values as the network step takes them: the map of its fields and the one list
// of the fields that go into it. Below every file that reads the map, so that none of them needs the
// network step's entry to know its keys.
#ifndef DORVANE_LINUX_NETWORK_IP_INFO_H_
#define DORVANE_LINUX_NETWORK_IP_INFO_H_

#include <map>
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

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_IP_INFO_H_
