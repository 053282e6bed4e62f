#include "linux/identity/hostname.h"

namespace dorvane {

void SetHostName(const std::string& os_, const std::string& newHostName) {
  (void)os_, (void)newHostName;  // placeholder until the host name step lands
}

}  // namespace dorvane
