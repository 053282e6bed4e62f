#ifndef DORVANE_LINUX_SERVICE_INTERACTIVE_H_
#define DORVANE_LINUX_SERVICE_INTERACTIVE_H_

namespace dorvane {

// Whether the agent runs from a user's session (or a container) rather than under an init system.
// Worked out afresh at every call.
bool IsInteractive();

}  // namespace dorvane

#endif  // DORVANE_LINUX_SERVICE_INTERACTIVE_H_
