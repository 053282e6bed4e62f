/*
 * Turns programs, requests and sleeps into RecordedAct entries for the subclass's Keep, whose
 * answer decides what the agent sees, while Stop ends the run by throwing through the caller.
 */
#include "linux/system/recording_system.h"

#include <signal.h>

#include <cstdlib>

namespace dorvane {

ProgramResult RecordingSystem::RunProgram(const ProgramCall& call) { return Keep({RecordedAct::kRun, call}); }

bool RecordingSystem::Ask(const std::string& what, const std::string& arg) {
  // Looks at exitStatus alone, so a default ProgramResult from Keep grants the request.
  return Keep({RecordedAct::kRequest, {what, {arg}, std::nullopt, false}}).exitStatus == 0;
}

bool RecordingSystem::SetRunningHostName(const std::string& name, std::string*) { return Ask("sethostname", name); }

bool RecordingSystem::Unmount(const std::string& path, std::string*) { return Ask("umount", path); }

void RecordingSystem::EjectDrive(const std::string& device) { Ask("eject", device); }

void RecordingSystem::Sleep(int seconds) {
  clock += seconds;
  Keep({RecordedAct::kSleep, {}, seconds});
  // Landing on the budget goes on: with 10, two sleeps of 5 pass and one more second stops,
  // already recorded.
  if (sleepBudget >= 0 && clock > sleepBudget) Stop(std::nullopt);
}

bool RecordingSystem::ListInterfaces(std::vector<Interface>* interfaces) {
  ++enumerations;
  interfaces->clear();
  if (interfaceScript.empty()) return true;
  // A copy, since the pop below destroys the front entry.
  std::optional<std::vector<Interface>> entry = interfaceScript.front();
  if (interfaceScript.size() > 1) interfaceScript.pop_front();
  if (!entry) return false;
  *interfaces = *entry;
  return true;
}

int RecordingSystem::WaitForTerminationSignal() { return SIGTERM; }

void RecordingSystem::Exit(int status) {
  Stop(status);
  std::abort();  // not reached: the compiler does not carry Stop's promise through the virtual call
}

}  // namespace dorvane
