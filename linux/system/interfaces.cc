#include "linux/system/real_system.h"

namespace dorvane {

// Placeholder until the netlink enumeration lands: an enumeration that fails.
bool RealSystem::ListInterfaces(std::vector<Interface>* interfaces) {
  interfaces->clear();
  return false;
}

}  // namespace dorvane
