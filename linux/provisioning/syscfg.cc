#include "linux/provisioning/syscfg.h"

namespace dorvane {

std::optional<Syscfg> ParseSyscfg(std::string_view bytes) {
  (void)bytes;
  return std::nullopt;  // placeholder until the decoder lands
}

IpInfo BuildIpInfo(const Syscfg& record) {
  return {
      {"ip", record.Ip},       {"gateway", record.Gateway},   {"mask", record.NetMask},
      {"dns1", record.Dns1},   {"dns2", record.Dns2},         {"mac", record.Mac},
      {"ip1", record.Ip1},     {"gateway1", record.Gateway1}, {"mask1", record.NetMask1},
      {"mac1", record.Mac1},
  };
}

}  // namespace dorvane
