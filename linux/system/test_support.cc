/*
 * Support code for tests: canned program results, file and folder reads on the host, real tool
 * runs, and two scope guards. Each guard saves a piece of process-wide state when built and puts
 * it back when destroyed, so nested guards on the same state must end in reverse order.
 */
#include "linux/system/test_support.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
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
  // The iterator promises no order, hence the sort below; it throws if the folder cannot be
  // opened.
  for (const auto& entry : std::filesystem::directory_iterator(hostDir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> HostFileText(const std::string& hostPath) {
  std::string text;
  if (!ReadHostFile(hostPath, hostPath, &text, nullptr)) return std::nullopt;
  return text;
}

ProgramResult RunTool(const std::string& program, std::vector<std::string> args, std::optional<std::string> input) {
  return RealSystem().RunProgram({program, std::move(args), std::move(input), true});
}

// One umask call both sets the new mask and returns the old one.
ScopedUmask::ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
ScopedUmask::~ScopedUmask() { ::umask(previous_); }

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied before the change below, which may invalidate getenv's pointer. An unset variable
  // leaves previous_ empty, unlike one set to "".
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
