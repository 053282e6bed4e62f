// One provisioning pass and the small operations that belong to it.
#ifndef DORVANE_LINUX_PROVISIONING_CYCLE_H_
#define DORVANE_LINUX_PROVISIONING_CYCLE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "linux/provisioning/steps.h"
#include "linux/provisioning/syscfg.h"

namespace dorvane {

// Where the pass looks for a medium and its record; the token and the disk script are kept beside the
// executable, or in kStateFolder where that folder cannot take them (a read-only /opt or /usr, a full
// file system).
inline constexpr const char* kDevices[] = {"/dev/cdrom", "/dev/cdrom1", "/dev/cdrom2"};
inline constexpr const char* kMountPoint = "/mnt/cdrom";
inline constexpr const char* kSyscfgPath = "/mnt/cdrom/syscfg";
inline constexpr const char* kTokenFile = "log.log";
inline constexpr const char* kDiskScriptFile = "diskpart.sh";
inline constexpr const char* kStateFolder = "/var/lib/dorvane/";

// What one serving process carries from pass to pass: the token of the last record it applied, when
// it could store that token in no file. Without it a guest where nothing can be written would have the
// same record applied at every pass.
struct PassMemory {
  std::optional<std::string> unstoredToken;
};

// Waits for a medium with a new record, applies it, stores its token and ejects the medium. Returns
// only after a record has been applied. Ends the process when the executable's path is unknowable.
void cloudInit(PassMemory& memory);
// One pass of a process that has applied nothing yet (the preview's, a test's).
void cloudInit();

// True exactly when the path's status (links followed) can be had; missing and every other failure are
// false. The opposite leaning of IsFileExist.
bool IsPathExits(const std::string& path);

// The executable's directory with links resolved, always ending in "/" ("/" when unresolvable).
std::string GetCurrentAbPath();

// Ejects the medium with the guest's eject program; where the guest has none, unmounts the medium and
// opens and closes the tray of `device`, the drive the scan chose, itself.
void Eject(const std::string& device = kDevices[0]);

}  // namespace dorvane

#endif  // DORVANE_LINUX_PROVISIONING_CYCLE_H_
