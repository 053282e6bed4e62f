// The service definition, the callback object and the run operation of serving mode.
#ifndef DORVANE_LINUX_DORVANE_PROGRAM_H_
#define DORVANE_LINUX_DORVANE_PROGRAM_H_

#include "linux/service/service.h"

namespace dorvane {

// The maker's web address, shown as the service's description.
inline constexpr const char* kDescription = "https://www.ostrilan.example";

ServiceConfig DorvaneService();

// The callbacks that serving mode calls. Carries no state.
class program {
 public:
  // Starts the worker loop on a thread of its own and returns at once.
  ServiceError Start(Service& service);
  // Ends the process at once when run interactively; otherwise returns so that the caller can.
  ServiceError Stop(Service& service);
  // The worker loop: a pass, 10 seconds, a pass, ... for as long as the process lives.
  [[noreturn]] void run();
};

// Starts the callbacks and waits for SIGTERM or SIGINT, then stops them.
ServiceError Run(Service& service, program& callbacks);

}  // namespace dorvane

#endif  // DORVANE_LINUX_DORVANE_PROGRAM_H_
