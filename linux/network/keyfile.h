// NetworkManager connection files (keyfiles) for the interfaces of a record, for guests whose
// NetworkManager no longer reads ifcfg files.
#ifndef DORVANE_LINUX_NETWORK_KEYFILE_H_
#define DORVANE_LINUX_NETWORK_KEYFILE_H_

#include <optional>
#include <string>

#include "linux/network/record_values.h"

namespace dorvane {

// "dorvane-" followed by the interface name.
std::string ConnectionId(const std::string& name);

// A name-based (version 5) UUID of `id`: the same id always gives the same UUID.
std::string ConnectionUuid(const std::string& id);

// The keyfile of `interface`, matched by `mac` (colon form, as the system reports the interface's
// address) or, when `mac` is empty, by the interface's name. Nothing when a value is not a plain
// dotted IPv4 address or the netmask gives no prefix length: NetworkManager would drop it silently.
std::optional<std::string> RenderKeyfile(const ConfiguredInterface& interface, const std::string& mac);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_KEYFILE_H_
