// Which distribution the guest runs, from its release files.
#ifndef DORVANE_LINUX_IDENTITY_DISTRIBUTION_H_
#define DORVANE_LINUX_IDENTITY_DISTRIBUTION_H_

#include <string>
#include <string_view>

namespace dorvane {

struct DistributionIdentity {
  std::string osStr;   // distribution name, letter case as in the file
  std::string verStr;  // version text, unparsed
};

DistributionIdentity OsAndVer();

// A version text as a number: the whole text as one decimal floating-point number; 0 when it is empty
// or not wholly such a number.
double ReadVersion(std::string_view ver);

// False only when the path (or a link's target) is missing; true when it is there and on every other
// failure (a link loop, a file where a directory should be, no permission). The opposite leaning of
// IsPathExits.
bool IsFileExist(const std::string& filename);

}  // namespace dorvane

#endif  // DORVANE_LINUX_IDENTITY_DISTRIBUTION_H_
