#include "linux/network/network_scripts.h"

#include <string>
#include <vector>

#include "linux/network/redhat.h"

namespace dorvane {
namespace {

constexpr const char* kService = "service";
constexpr const char* kFolder = "/etc/sysconfig/network-scripts";

}  // namespace

// Unlike the Red Hat family's, whose files stay as they always were, these files say they are the
// agent's: an earlier record's file of an interface this one drops would configure it at every boot.
void ConfigureNetworkScripts(const RecordInterfaces& interfaces, NetworkFiles& files) {
  RemoveStaleIfcfgs(interfaces, files);
  std::vector<std::string> keep;
  for (const ConfiguredInterface& interface : interfaces.configured) keep.push_back(IfcfgName(interface.name));
  RemoveOwnFiles(
      kFolder,
      [](const std::string& name) {
        return name.starts_with(IfcfgName("")) && IsOwnFile(std::string(kFolder) + "/" + name);
      },
      keep);
  WriteIfcfgs(interfaces, files, kOwnFileLine);
  RunDirect(kService, {"network", "restart"});
}

}  // namespace dorvane
