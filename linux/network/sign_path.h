// The paths a guest shows as signs of the stack it runs, found as the probe and the steps that restart a
// stack's service both look for them.
#ifndef DORVANE_LINUX_NETWORK_SIGN_PATH_H_
#define DORVANE_LINUX_NETWORK_SIGN_PATH_H_

#include <string>
#include <string_view>

namespace dorvane {

// The first path that exists and matches `pattern`, a path in which a "*" stands for any name in its
// folder; empty when there is none.
std::string FindSignPath(std::string_view pattern);

}  // namespace dorvane

#endif  // DORVANE_LINUX_NETWORK_SIGN_PATH_H_
