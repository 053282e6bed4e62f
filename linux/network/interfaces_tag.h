// Interface resolution: which of the machine's interfaces a record's MAC text or name means, and how a
// network file picks that interface out.
#ifndef DORVANE_LINUX_NETWORK_INTERFACES_TAG_H_
#define DORVANE_LINUX_NETWORK_INTERFACES_TAG_H_

#include <string>
#include <string_view>
#include <vector>

#include "linux/network/record_values.h"
#include "linux/system/system.h"

namespace dorvane {

// The interface whose MAC text or name equals `name` (letter case aside, first line feed removed),
// waiting for the machine to list its interfaces; "eth0" when none matches. The first interface
// listed never matches. The result is always the kernel's own name or "eth0", never the record's text.
std::string InterfacesTag(const std::string& name);

// The entry of `interfaces` that `name` means by the rules of InterfacesTag; nothing when none does.
const Interface* MatchInterface(const std::vector<Interface>& interfaces, const std::string& name);

// True when `name` means `candidate` by its MAC text rather than by its name, by the same rules.
bool MatchesByAddress(const Interface& candidate, const std::string& name);

// Hardware address bytes as lower-case hexadecimal pairs joined by ":".
std::string MacText(std::string_view address);

// The interfaces as the system lists them now; empty when the enumeration fails.
std::vector<Interface> CurrentInterfaces();

// How a network file picks out the interface that the record means by `interface`.
struct LinkMatch {
  std::string mac;      // the Ethernet address the system reports for it, colon form; empty when unknown
  bool byName = false;  // the record's text named the interface or matched none
};
// `interfaces` as the system listed them.
LinkMatch MatchLink(const std::vector<Interface>& interfaces, const ConfiguredInterface& interface);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_INTERFACES_TAG_H_
