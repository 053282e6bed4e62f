// One provisioning pass and the small operations that belong to it.
#ifndef DORVANE_LINUX_PROVISIONING_CYCLE_H_
#define DORVANE_LINUX_PROVISIONING_CYCLE_H_

#include <string>

namespace dorvane {

// Waits for a medium with a new record, applies it, stores its token and ejects the medium. Returns
// only after a record has been applied. Ends the process when the executable's path is unknowable.
void cloudInit();

// True exactly when the path's status (links followed) can be had; missing and every other failure are
// false. The opposite leaning of IsFileExist.
bool IsPathExits(const std::string& path);

// The executable's directory with links resolved, always ending in "/" ("/" when unresolvable).
std::string GetCurrentAbPath();

void Eject();

}  // namespace dorvane

#endif  // DORVANE_LINUX_PROVISIONING_CYCLE_H_
