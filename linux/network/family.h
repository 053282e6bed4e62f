// What the network steps share: the record's values (one by key, the resolvers, whether a second
// interface is configured, whether a shell would act on any of them), the link a file picks out, the
// release version's reading, the legacy network service's files, the interface cycling command and the
// network files that stay open until SetIp returns.
#ifndef DORVANE_LINUX_NETWORK_FAMILY_H_
#define DORVANE_LINUX_NETWORK_FAMILY_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux/network/set_ip.h"
#include "linux/system/system.h"

namespace dorvane {

// The whole text as one decimal floating-point number; 0 when it is empty or not wholly such a number.
double ReadVersion(std::string_view ver);

// Text of `key` in the map; empty when absent.
std::string Value(const IpInfo& ipInfo, const std::string& key);

// `format` with its four "%s" filled by the first name, the first, the second and the second.
std::string FillNames(std::string_view format, const std::string& first, const std::string& second);

// The second interface is configured only with an address of its own, on an interface other than the
// first: otherwise its files would take the first interface's place or carry options with no value.
bool HasSecondInterface(const IpInfo& ipInfo);

// An interface the record configures, named as the map's "name" or "name1" says.
struct ConfiguredInterface {
  bool second;  // the one described by "ip1" and "mask1"
  std::string name;
};
// The first interface, then the second when it has one (HasSecondInterface).
std::vector<ConfiguredInterface> ConfiguredInterfaces(const IpInfo& ipInfo);

// The resolvers "dns1" and "dns2" that are set, in that order.
std::vector<std::string> Resolvers(const IpInfo& ipInfo);

// The files that belong to the legacy network service; a guest that has none of them has no network
// service to read ifcfg files or to restart.
inline constexpr const char* kLegacyNetworkService[] = {"/etc/rc.d/init.d/network", "/etc/init.d/network",
                                                        "/usr/lib/systemd/system/network.service",
                                                        "/etc/systemd/system/network.service"};

// How a network file picks out the interface that the record means for the first or `second` interface.
struct LinkMatch {
  std::string mac;      // the Ethernet address the system reports for it, colon form; empty when unknown
  bool byName = false;  // the record's text named the interface or matched none
};
// `interfaces` as the system listed them; expects "name" and "name1" in the map.
LinkMatch MatchLink(const std::vector<Interface>& interfaces, const IpInfo& ipInfo, bool second);

// The interfaces as the system lists them now; empty when the enumeration fails.
std::vector<Interface> CurrentInterfaces();

// Removes every file in `folder` that `ours` takes for one the agent wrote and whose name is not in
// `keep`, so that a later record leaves nothing of an earlier one configuring what it dropped. Gives
// the names removed, in the folder's order.
std::vector<std::string> RemoveOwnFiles(const std::string& folder,
                                        const std::function<bool(const std::string& name)>& ours,
                                        const std::vector<std::string>& keep);

// Takes both interfaces down and up again.
std::string CyclingCommand(const std::string& first, const std::string& second);

// The network files opened during one SetIp call: each written whole as soon as it is opened, all
// closed when this goes, the last opened first.
class NetworkFiles {
 public:
  NetworkFiles() = default;
  NetworkFiles(const NetworkFiles&) = delete;
  NetworkFiles& operator=(const NetworkFiles&) = delete;
  ~NetworkFiles();

  // Nothing when the file cannot be opened; that is not reported.
  WritableFile* Open(const std::string& path, OpenMode how, unsigned mode);
  void Write(const std::string& path, OpenMode how, unsigned mode, std::string_view text);

 private:
  std::vector<std::unique_ptr<WritableFile>> files_;
};

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_FAMILY_H_
