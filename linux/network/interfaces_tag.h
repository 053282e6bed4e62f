// Interface resolution: which of the machine's interfaces a record's MAC text or name means.
#ifndef DORVANE_LINUX_NETWORK_INTERFACES_TAG_H_
#define DORVANE_LINUX_NETWORK_INTERFACES_TAG_H_

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_INTERFACES_TAG_H_
