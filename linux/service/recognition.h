// Which init system runs the machine.
#ifndef DORVANE_LINUX_SERVICE_RECOGNITION_H_
#define DORVANE_LINUX_SERVICE_RECOGNITION_H_

#include <string_view>

namespace dorvane {

enum class InitSystem { kSystemd, kUpstart, kOpenRC, kRunit, kSysV };

// Tries systemd, Upstart, OpenRC, runit and System V init in that order; a test that cannot be carried
// out does not hold. System V init always holds.
InitSystem RecognizeInitSystem();

// "systemd", "Upstart", "OpenRC", "runit" or "System V init".
std::string_view InitSystemName(InitSystem init);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SERVICE_RECOGNITION_H_
