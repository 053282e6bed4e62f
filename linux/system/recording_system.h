// The half of a guest in memory that is not its files, shared by the operators' preview and the tests'
// fake: programs are recorded, never started; what the agent asks of the system itself where the guest
// lacks a program (the running host name, an unmount, a drive's tray) is recorded beside them; sleeps
// advance a virtual clock up to a budget; interface lists are scripted; an exit ends the run. The file
// half is each one's own: the preview must never write, the fake writes below a folder of its own.
#ifndef DORVANE_LINUX_SYSTEM_RECORDING_SYSTEM_H_
#define DORVANE_LINUX_SYSTEM_RECORDING_SYSTEM_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "linux/system/system.h"

namespace dorvane {

// One thing the agent did beside its files.
struct RecordedAct {
  enum Kind { kRun, kRequest, kSleep };
  Kind kind;
  // kRun: the program as started; kRequest: "sethostname", "umount" or "eject" with the name, the path
  // or the drive.
  ProgramCall call;
  int seconds = 0;  // kSleep
};

class RecordingSystem : public System {
 public:
  int64_t clock = 0;         // seconds slept in all
  int64_t sleepBudget = -1;  // a sleep that takes the clock past it ends the run; negative: unlimited
  int enumerations = 0;
  // Each enumeration takes the front entry; the last one stays. Nothing: the enumeration fails. No
  // entry at all: the guest has no interfaces.
  std::deque<std::optional<std::vector<Interface>>> interfaceScript;

  ProgramResult RunProgram(const ProgramCall& call) final;
  bool SetRunningHostName(const std::string& name, std::string* error = nullptr) final;
  bool Unmount(const std::string& path, std::string* error = nullptr) final;
  void EjectDrive(const std::string& device) final;
  void Sleep(int seconds) final;
  bool ListInterfaces(std::vector<Interface>* interfaces) final;
  void BlockTerminationSignals() final {}
  int WaitForTerminationSignal() final;
  [[noreturn]] void Exit(int status) final;

 protected:
  // Keeps `act` in the guest's account of the run, in order. For a program or a request, the answer is
  // what the agent sees (a request succeeds with exit status 0); a sleep's answer is not asked for.
  virtual ProgramResult Keep(const RecordedAct& act) = 0;
  // Ends the run by throwing: the agent exits with `exitStatus`, or, when there is none, the sleeps
  // passed the budget.
  [[noreturn]] virtual void Stop(std::optional<int> exitStatus) = 0;

 private:
  bool Ask(const std::string& what, const std::string& arg);
};

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_RECORDING_SYSTEM_H_
