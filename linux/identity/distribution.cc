#include "linux/identity/distribution.h"

#include "linux/system/system.h"

namespace dorvane {

DistributionIdentity OsAndVer() { return {}; }  // placeholder until identification lands

bool IsFileExist(const std::string& filename) { return Sys().Stat(filename) != PathStatus::kMissing; }

}  // namespace dorvane
