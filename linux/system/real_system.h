// The operating system as it is. File operations can be confined under a root directory, which is
// how the test fake maps the guest's paths into a temporary directory.
#ifndef DORVANE_LINUX_SYSTEM_REAL_SYSTEM_H_
#define DORVANE_LINUX_SYSTEM_REAL_SYSTEM_H_

#include <sys/stat.h>

#include <string>

#include "linux/system/system.h"

namespace dorvane {

class RealSystem : public System {
 public:
  // `root` is prefixed to every file path; empty for the machine itself.
  explicit RealSystem(std::string root = "");

  PathStatus Stat(const std::string& path) override;
  bool ReadFile(const std::string& path, std::string* content, std::string* error) override;
  std::unique_ptr<WritableFile> OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                             std::string* error) override;
  bool ReplaceFile(const std::string& path, std::string_view content, std::string* error) override;
  bool InstallFile(const std::string& path, std::string_view content, unsigned mode, std::string* error) override;
  bool Remove(const std::string& path, std::string* error) override;
  bool Chmod(const std::string& path, unsigned mode, std::string* error) override;
  bool Symlink(const std::string& target, const std::string& link, std::string* error) override;
  bool ProbeDevice(const std::string& path) override;
  std::string ResolvePath(const std::string& path) override;

  bool ExecutablePath(std::string* path, std::string* error) override;
  int ParentProcessId() override;
  std::optional<std::string> FindProgram(const std::string& name) override;
  std::string LocalTimestamp() override;

  void RunShell(const std::string& text) override;
  ProgramResult RunProgram(const ProgramCall& call) override;

  void Sleep(int seconds) override;

  bool ListInterfaces(std::vector<Interface>* interfaces) override;

  void BlockTerminationSignals() override;
  int WaitForTerminationSignal() override;
  [[noreturn]] void Exit(int status) override;

 protected:
  std::string Map(const std::string& path) const { return root_ + path; }
  const std::string& root() const { return root_; }

 private:
  bool RenameNewFileOver(const std::string& path, const std::string& target, std::string_view content, unsigned mode,
                         const struct stat* owner, std::string* error);

  std::string root_;
};

// "op path: reason", the reason being the system's text for `err` in lower case.
std::string SystemError(const std::string& op, const std::string& path, int err);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_REAL_SYSTEM_H_
