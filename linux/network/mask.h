// Netmask conversion for files that write an address with its prefix length, and the strict IPv4 form
// that such files and the record's checks accept.
#ifndef DORVANE_LINUX_NETWORK_MASK_H_
#define DORVANE_LINUX_NETWORK_MASK_H_

#include <string>
#include <string_view>

namespace dorvane {

// The prefix length of a dotted IPv4 netmask, as decimal text; "0" for a mask that is not contiguous
// or has fewer than four parts. Unreadable parts count as 0.
std::string MASK2CIDR(const std::string& mask);

// Four decimal parts from 0 to 255 joined by points, without signs, blanks or leading zeros.
bool IsPlainIpv4(std::string_view text);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_MASK_H_
