#include "linux/network/network_scripts.h"

#include "linux/network/redhat.h"

namespace dorvane {
namespace {

constexpr const char* kService = "service";

}  // namespace

void ConfigureNetworkScripts(const RecordInterfaces& interfaces, NetworkFiles& files) {
  RemoveStaleIfcfgs();
  WriteIfcfgs(interfaces, files);
  RunDirect(kService, {"network", "restart"});
}

}  // namespace dorvane
