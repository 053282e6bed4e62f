// The provisioning record and its decoding from the medium's file.
#ifndef DORVANE_LINUX_PROVISIONING_SYSCFG_H_
#define DORVANE_LINUX_PROVISIONING_SYSCFG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "linux/network/set_ip.h"

namespace dorvane {

// Texts are bytes as decoded, never trimmed or checked; lengths count bytes.
struct Syscfg {
  std::string Username;
  std::string Passwd;
  std::string HostName;
  std::string Ip;
  std::string Gateway;
  std::string NetMask;
  std::string Mac;
  std::string Ip1;
  std::string Gateway1;
  std::string NetMask1;
  std::string Mac1;
  std::string Dns1;
  std::string Dns2;
  std::string Token;
  int64_t IsMount = 0;
  std::string DiskPartStr;
  std::string DiskPartCmd;

  bool operator==(const Syscfg&) const = default;
};

// Nothing when the Base64 layer is broken. An inner layer that is not one well-formed JSON object
// gives the empty record.
std::optional<Syscfg> ParseSyscfg(std::string_view bytes);

// The ten keys of the network settings map, each holding its field's text.
IpInfo BuildIpInfo(const Syscfg& record);

}  // namespace dorvane

#endif  // DORVANE_LINUX_PROVISIONING_SYSCFG_H_
