// The operating system as it is.
#ifndef DORVANE_LINUX_SYSTEM_REAL_SYSTEM_H_
#define DORVANE_LINUX_SYSTEM_REAL_SYSTEM_H_

#include <string>

#include "linux/system/files.h"
#include "linux/system/system.h"

namespace dorvane {

// Carries out System's operations on the running machine. It declares no fields, so its calls meet
// in state the whole process shares, such as PATH, the signal mask and the file system. Sys()
// hands out one instance, made on first use and never destroyed, unless a ScopedSystem has put
// another in its place.
class RealSystem : public System {
 public:
  RealSystem();

  PathStatus Stat(const std::string& path) override;
  // No default for `error` here: defaults follow the static type, so a call on a RealSystem must
  // pass nullptr where one through System& may leave it out.
  bool ReadFile(const std::string& path, std::string* content, std::string* error) override;
  bool ReadRegularFile(const std::string& path, size_t limit, std::string* content) override;
  std::unique_ptr<WritableFile> OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                             std::string* error) override;
  bool ReplaceFile(const std::string& path, std::string_view content, std::string* error) override;
  bool InstallFile(const std::string& path, std::string_view content, unsigned mode, std::string* error) override;
  bool Remove(const std::string& path, std::string* error) override;
  bool Chmod(const std::string& path, unsigned mode, std::string* error) override;
  bool Symlink(const std::string& target, const std::string& link, std::string* error) override;
  bool MakeDirectory(const std::string& path, unsigned mode, std::string* error) override;
  bool ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  bool ProbeDevice(const std::string& path) override;
  std::string ResolvePath(const std::string& path) override;

  bool ExecutablePath(std::string* path, std::string* error) override;
  std::string StartedAs() override;
  int ParentProcessId() override;
  std::optional<std::string> FindProgram(const std::string& name) override;
  std::string LocalTimestamp() override;

  // `started` is false also when waitpid cannot tell the end, so it does not prove that nothing
  // ran.
  ProgramResult RunProgram(const ProgramCall& call) override;
  bool SetRunningHostName(const std::string& name, std::string* error = nullptr) override;
  bool Unmount(const std::string& path, std::string* error = nullptr) override;
  void EjectDrive(const std::string& device) override;

  void Sleep(int seconds) override;

  bool ListInterfaces(std::vector<Interface>* interfaces) override;

  // Threads inherit the mask of their creator; one started earlier could still take the signal and
  // end the process.
  void BlockTerminationSignals() override;
  int WaitForTerminationSignal() override;
  [[noreturn]] void Exit(int status) override;
};

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_REAL_SYSTEM_H_
