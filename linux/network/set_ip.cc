#include "linux/network/set_ip.h"

namespace dorvane {

void SetIp(IpInfo& ipInfo, const std::string& os_, const std::string& ver) {
  (void)ipInfo, (void)os_, (void)ver;  // placeholder until the network step lands
}

}  // namespace dorvane
