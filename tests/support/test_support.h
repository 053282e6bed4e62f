// Helpers the tests of every subsystem share, beside the fake they use it with.
#ifndef DORVANE_TESTS_SUPPORT_TEST_SUPPORT_H_
#define DORVANE_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/system/system.h"

namespace dorvane {

// The hardware addresses the tests give the guest's two network links, ens3 and ens4 as a rule.
inline const std::string kMac3("\x52\x54\x00\xab\xcd\x03", 6);
inline const std::string kMac4("\x52\x54\x00\xab\xcd\x04", 6);

// A program that started and ended with `status`, having printed `output`; Exited(0) is a success.
ProgramResult Exited(int status, std::string output = "");

// The text of a distribution's release file among the test fixtures ("debian10/os-release"), or nothing
// when the distribution ships no such file.
std::optional<std::string> FixtureText(const std::string& name);

// The names in a folder of this machine, sorted: for checks that nothing was left beside a file.
std::vector<std::string> EntryNames(const std::string& hostDir);

// The whole content of a file of this machine, or nothing when it cannot be read.
std::optional<std::string> HostFileText(const std::string& hostPath);

// The SELinux label a file of this machine carries: its "security.selinux" attribute, which the kernel
// keeps on ext4 and tmpfs also where SELinux is not loaded. Nothing when it has none. Setting one needs
// root over the file system; false, with the system's reason in `error`, where it cannot be set.
std::optional<std::string> HostLabel(const std::string& hostPath);
bool SetHostLabel(const std::string& hostPath, const std::string& label, std::string* error = nullptr);

// Runs a program of this machine without a shell, its standard output taken.
ProgramResult RunTool(const std::string& program, std::vector<std::string> args,
                      std::optional<std::string> input = std::nullopt);

// A new empty folder of this machine for the life of the object, removed with all it holds afterwards.
class ScopedTempDir {
 public:
  // Made in `parent`; by default in the system's temporary folder (TMPDIR, else /tmp).
  explicit ScopedTempDir(const std::string& parent = "");
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // `relative` ("etc/hosts" or "/etc/hosts"; "" for the folder itself) inside the folder.
  std::string Path(const std::string& relative) const;
  // Writes `content` to the file `relative` inside the folder, its parents made as needed, with exactly
  // `mode`; its path.
  std::string Write(const std::string& relative, std::string_view content, unsigned mode = 0644) const;

 private:
  std::string path_;
};

// The process's umask is `mask` for the life of the object and what it was before afterwards.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// The environment variable `name` is `value`, or unset when `value` is nothing, for the life of the
// object; afterwards it is as it was before, unset included.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace dorvane

#endif  // DORVANE_TESTS_SUPPORT_TEST_SUPPORT_H_
