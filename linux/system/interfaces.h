// How the kernel's link list becomes the seam's interface list.
#ifndef DORVANE_LINUX_SYSTEM_INTERFACES_H_
#define DORVANE_LINUX_SYSTEM_INTERFACES_H_

#include <string>
#include <string_view>

namespace dorvane {

// The hardware address worth reporting for a link of ARPHRD type `type` whose link-layer address is
// `address`: empty when it is all zeros, or when an IP tunnel carries its endpoint's IP address there.
std::string LinkHardwareAddress(unsigned type, std::string_view address);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_INTERFACES_H_
