#ifndef DORVANE_LINUX_IDENTITY_HOSTNAME_H_
#define DORVANE_LINUX_IDENTITY_HOSTNAME_H_

#include <string>

namespace dorvane {

// Renames the machine in its host-name files and sets the running host name; absorbs every failure.
void SetHostName(const std::string& os_, const std::string& newHostName);

}  // namespace dorvane

#endif  // DORVANE_LINUX_IDENTITY_HOSTNAME_H_
