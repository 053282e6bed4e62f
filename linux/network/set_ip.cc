#include "linux/network/set_ip.h"

#include "linux/network/debian.h"
#include "linux/network/interfaces_tag.h"
#include "linux/network/network_files.h"
#include "linux/network/record_values.h"
#include "linux/network/redhat.h"
#include "linux/network/stack.h"
#include "linux/text/text.h"

namespace dorvane {
namespace {

// Any name containing one of these...
constexpr const char* kRedHatNameParts[] = {"centos", "fedora"};
// ...or exactly one of these.
constexpr const char* kRedHatNames[] = {"rhel", "rocky", "almalinux", "ol"};

bool IsRedHatFamily(const std::string& lowerOs) {
  for (const char* part : kRedHatNameParts) {
    if (lowerOs.find(part) != std::string::npos) return true;
  }
  for (const char* name : kRedHatNames) {
    if (lowerOs == name) return true;
  }
  return false;
}

// Text of `key` in the map; empty when absent.
std::string MapValue(const IpInfo& ipInfo, const char* key) {
  auto it = ipInfo.find(key);
  return it == ipInfo.end() ? std::string() : it->second;
}

}  // namespace

std::optional<NetworkValue> FirstUnplainNetworkValue(const IpInfo& ipInfo) {
  for (const NetworkValue& value : kNetworkValues) {
    if (!IsPlainShellText(MapValue(ipInfo, value.key))) return value;
  }
  return std::nullopt;
}

std::string NetworkWayReport(const std::string& os_, const std::string& ver) {
  if (IsRedHatFamily(LowerCase(os_))) return "the Red Hat family's own step, for \"" + os_ + "\"";
  if (ServesDebian(os_, ver)) return "the Debian family's own step, for \"" + os_ + "\" " + ver;
  WayChoice choice = ProbeNetworkWay();
  if (!choice.way) return "none: the guest shows the signs of no network stack the agent knows";
  std::string report = std::string(choice.way->name) + ", the first stack whose signs the guest shows: ";
  for (size_t i = 0; i < choice.seen.size(); ++i) report += (i ? ", " : "") + choice.seen[i];
  if (choice.way->sourcedByShell) report += " (shell scripts source its files as root)";
  return report;
}

void SetIp(IpInfo& ipInfo, const std::string& os_, const std::string& ver) {
  if (FirstUnplainNetworkValue(ipInfo)) return;  // one gate for every way, the families' included
  // Both names are resolved before anything is written; each may wait for the interfaces to appear.
  std::string name = InterfacesTag(MapValue(ipInfo, "mac"));
  std::string name1 = InterfacesTag(MapValue(ipInfo, "mac1"));
  ipInfo["name"] = name;
  ipInfo["name1"] = name1;
  const RecordInterfaces interfaces = BuildRecordInterfaces(ipInfo);

  NetworkFiles files;  // every network file stays open until this call returns
  const std::string lowerOs = LowerCase(os_);
  if (IsRedHatFamily(lowerOs)) {
    ConfigureRedHat(interfaces, lowerOs, ver, files);
  } else if (ServesDebian(os_, ver)) {
    ConfigureDebian(ipInfo, interfaces, os_, ver, files);
  } else {
    // Every other guest: the stack it runs, when it runs one the agent knows.
    ConfigureNetworkWay(ProbeNetworkWay().way, interfaces, files);
  }
}

}  // namespace dorvane
