/*
 * Gives tests small wrappers over the machine's files, labels and programs, plus guards that undo
 * their change when they go out of scope. The free functions keep no state, and a failed read
 * comes back as an empty optional. The guards take effect in the constructor and undo it in the
 * destructor, so nested ones over the same umask or variable must end in reverse order.
 */
#include "tests/support/test_support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "linux/system/files.h"
#include "linux/system/real_system.h"

namespace dorvane {

ProgramResult Exited(int status, std::string output) {
  ProgramResult result;
  result.started = true;
  result.exitStatus = status;
  result.output = std::move(output);
  return result;
}

std::optional<std::string> FixtureText(const std::string& name) {
  return HostFileText(std::string(DORVANE_RELEASE_FIXTURES) + "/" + name);
}

std::vector<std::string> EntryNames(const std::string& hostDir) {
  std::vector<std::string> names;
  // The iterator yields entries in no set order, hence the sort below.
  for (const auto& entry : std::filesystem::directory_iterator(hostDir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> HostFileText(const std::string& hostPath) {
  std::string text;
  if (!ReadHostFile(hostPath, hostPath, &text, nullptr)) return std::nullopt;
  return text;
}

std::optional<std::string> HostLabel(const std::string& hostPath) {
  char buf[4096];
  // Reads a symbolic link's own label, not its target's. The value is taken by its length, so a
  // trailing NUL is kept; one over 4096 bytes fails and counts as no label.
  ssize_t n = ::lgetxattr(hostPath.c_str(), "security.selinux", buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

bool SetHostLabel(const std::string& hostPath, const std::string& label, std::string* error) {
  if (::lsetxattr(hostPath.c_str(), "security.selinux", label.data(), label.size(), 0) == 0) return true;
  if (error) *error = std::strerror(errno);
  return false;
}

ProgramResult RunTool(const std::string& program, std::vector<std::string> args, std::optional<std::string> input) {
  return RealSystem().RunProgram({program, std::move(args), std::move(input), true});
}

ScopedTempDir::ScopedTempDir(const std::string& parent) {
  std::string pattern =
      ((parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent)) / "dorvane-XXXXXX")
          .string();
  // mkdtemp overwrites the six X's in place, so `pattern` holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(SystemError("mkdtemp", pattern, errno));
  path_ = std::move(pattern);
}

ScopedTempDir::~ScopedTempDir() {
  // With an error code, a failed removal doesn't throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScopedTempDir::Path(const std::string& relative) const {
  // "/etc/hosts" is appended as it is, since joining it as a filesystem path would drop the
  // folder.
  if (relative.empty() || relative.front() == '/') return path_ + relative;
  return path_ + "/" + relative;
}

std::string ScopedTempDir::Write(const std::string& relative, std::string_view content, unsigned mode) const {
  std::string file = Path(relative);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes, so the check below also sees a late write error. The chmod sets the mode
  // whatever the umask took away at creation.
  out.close();
  if (!out || ::chmod(file.c_str(), mode) != 0) throw std::runtime_error("cannot write " + file);
  return file;
}

ScopedUmask::ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
ScopedUmask::~ScopedUmask() { ::umask(previous_); }

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied before the change, as setenv may invalidate getenv's pointer. A variable set to ""
  // still counts as set.
  if (const char* previous = ::getenv(name_.c_str())) previous_ = previous;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace dorvane
