#include "linux/system/system.h"

#include <utility>

#include "linux/system/real_system.h"

namespace dorvane {
namespace {

constexpr const char* kBash = "bash";
constexpr const char* kPosixShell = "sh";

System* Current() {
  // Never destroyed: the worker thread may still use it while the process ends.
  static RealSystem* real = new RealSystem();
  return real;
}

System*& Installed() {
  static System* installed = Current();
  return installed;
}

}  // namespace

System& Sys() { return *Installed(); }

ScopedSystem::ScopedSystem(System& replacement) : previous_(Installed()) { Installed() = &replacement; }

ScopedSystem::~ScopedSystem() { Installed() = previous_; }

std::string ShellRunner() {
  // Every text the agent writes is POSIX; the record's own disk command gets the best shell there is.
  if (Sys().FindProgram(kBash) || !Sys().FindProgram(kPosixShell)) return kBash;
  return kPosixShell;
}

void RunShell(const std::string& text) { Sys().RunProgram({ShellRunner(), {"-c", text}, std::nullopt, false}); }

ProgramResult RunDirect(const std::string& program, std::vector<std::string> args) {
  return Sys().RunProgram({program, std::move(args), std::nullopt, false});
}

bool Succeeded(const ProgramResult& result) { return result.started && !result.signaled && result.exitStatus == 0; }

bool WriteWholeFile(const std::string& path, std::string_view content, unsigned mode, std::string* error) {
  std::unique_ptr<WritableFile> file = Sys().OpenForWrite(path, OpenMode::kTruncate, mode, error);
  if (!file) return false;
  return file->Write(content, error);
}

std::string ReadOrEmpty(const std::string& path) {
  std::string text;
  if (!Sys().ReadFile(path, &text)) text.clear();
  return text;
}

}  // namespace dorvane
