#include "linux/dorvane/program.h"

#include <thread>

#include "linux/provisioning/cycle.h"
#include "linux/service/interactive.h"
#include "linux/system/system.h"

namespace dorvane {
namespace {

constexpr const char* kServiceName = "dorvane";
constexpr const char* kDisplayName = "ostrilan cloud service";
constexpr int kBetweenPasses = 10;

}  // namespace

ServiceConfig DorvaneService() { return {kServiceName, kDisplayName, kDescription}; }

ServiceError program::Start(Service&) {
  // Never joined: the process ends under it, wherever the pass stands.
  std::thread([this] { run(); }).detach();
  return std::nullopt;
}

ServiceError program::Stop(Service&) {
  if (IsInteractive()) Sys().Exit(0);
  return std::nullopt;
}

void program::run() {
  PassMemory memory;  // the worker's own, for the life of the process
  for (;;) {
    cloudInit(memory);
    Sys().Sleep(kBetweenPasses);
  }
}

ServiceError Run(Service& service, program& callbacks) {
  // Blocked before the worker starts, so that it inherits the mask and only this thread takes them.
  Sys().BlockTerminationSignals();
  if (ServiceError error = callbacks.Start(service)) return error;
  Sys().WaitForTerminationSignal();
  return callbacks.Stop(service);
}

}  // namespace dorvane
