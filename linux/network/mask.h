// Netmask conversion for files that write an address with its prefix length.
#ifndef DORVANE_LINUX_NETWORK_MASK_H_
#define DORVANE_LINUX_NETWORK_MASK_H_

#include <string>

namespace dorvane {

// The prefix length of a dotted IPv4 netmask, as decimal text; "0" for a mask that is not contiguous
// or has fewer than four parts. Unreadable parts count as 0.
std::string MASK2CIDR(const std::string& mask);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_MASK_H_
