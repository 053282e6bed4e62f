// Outcomes of the init systems' programs as the service tests script them.
#ifndef DORVANE_LINUX_SERVICE_TEST_SUPPORT_H_
#define DORVANE_LINUX_SERVICE_TEST_SUPPORT_H_

#include <functional>
#include <string>
#include <utility>

#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {

inline ProgramResult Signaled(int signal) {
  ProgramResult result;
  result.started = true;
  result.signaled = true;
  result.signal = signal;
  return result;
}

inline ProgramResult NotStarted(std::string reason) {
  ProgramResult result;
  result.error = std::move(reason);
  return result;
}

// Answers `/sbin/initctl --version` with `output` and every other command with success.
inline std::function<ProgramResult(const Command&)> InitctlPrints(std::string output) {
  return [output](const Command& command) {
    if (command == Program("/sbin/initctl", {"--version"})) return Exited(0, output);
    return Exited(0);
  };
}

}  // namespace dorvane

#endif  // DORVANE_LINUX_SERVICE_TEST_SUPPORT_H_
