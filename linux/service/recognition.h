// Which init system runs the machine, or boots the image being built.
#ifndef DORVANE_LINUX_SERVICE_RECOGNITION_H_
#define DORVANE_LINUX_SERVICE_RECOGNITION_H_

#include <string_view>

namespace dorvane {

enum class InitSystem { kSystemd, kUpstart, kOpenRC, kRunit, kSysV };

struct RecognizedInit {
  InitSystem init;
  // False in an image being built (a chroot, a container build, a package's script sandbox): process 1
  // is none an init system runs as, and no sign of a running one holds.
  bool running;
};

// On a running guest: systemd, Upstart, OpenRC, runit and System V init tried in that order, by their
// signs. In an image being built: the init system that /sbin/init leads to, else the same signs in the
// same order. A test that cannot be carried out does not hold; System V init always holds.
RecognizedInit RecognizeInit();
InitSystem RecognizeInitSystem();

// "systemd", "Upstart", "OpenRC", "runit" or "System V init".
std::string_view InitSystemName(InitSystem init);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SERVICE_RECOGNITION_H_
