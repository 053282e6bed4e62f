#include "linux/system/fake_system.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace dorvane {
namespace {

std::string MakeTempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dorvane-fake-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string returned is the name of the folder it made.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

void PrintTo(const Command& command, std::ostream* os) {
  *os << command.program;
  for (const std::string& arg : command.args) *os << " [" << arg << "]";
  if (command.input) *os << " <<< [" << *command.input << "]";
}

Command Shell(const std::string& text) { return {"bash", {"-c", text}, std::nullopt}; }

Command Program(const std::string& program, std::vector<std::string> args, std::optional<std::string> input) {
  return {program, std::move(args), std::move(input)};
}

FakeSystem::FakeSystem() : FakeSystem(MakeTempRoot()) {}

FakeSystem::FakeSystem(std::string root) : RealSystem(std::move(root)) { MakeDir("/opt/dorvane"); }

// The whole root goes with the object, even one the caller passed in.
FakeSystem::~FakeSystem() {
  std::error_code ignored;
  std::filesystem::remove_all(root(), ignored);
}

void FakeSystem::WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::path host = Map(path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + host.string());
}

void FakeSystem::MakeDir(const std::string& path) { std::filesystem::create_directories(Map(path)); }

void FakeSystem::Delete(const std::string& path) { std::filesystem::remove_all(Map(path)); }

void FakeSystem::MakeSymlink(const std::string& target, const std::string& link) {
  std::filesystem::path host = Map(link);
  std::filesystem::create_directories(host.parent_path());
  // The target is stored as written, not mapped, so an absolute one still reads as the guest's
  // name.
  std::filesystem::create_symlink(target, host);
}

std::optional<std::string> FakeSystem::FileText(const std::string& path) const {
  std::ifstream in(Map(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets only the fail bit of `text`, so it yields "" and not nullopt.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

bool FakeSystem::Exists(const std::string& path) const {
  std::error_code ec;
  // The last link is not followed, so a dangling one still exists.
  return std::filesystem::exists(std::filesystem::symlink_status(Map(path), ec));
}

unsigned FakeSystem::Mode(const std::string& path) const {
  struct stat st;
  if (::lstat(Map(path).c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<std::string> FakeSystem::ShellTexts() const {
  std::vector<std::string> texts;
  for (const Command& c : commands) {
    if (c.program == "bash" && c.args.size() == 2 && c.args[0] == "-c") texts.push_back(c.args[1]);
  }
  return texts;
}

bool FakeSystem::ProbeDevice(const std::string& path) {
  if (drivesWithoutMedium.count(path)) return false;
  return RealSystem::ProbeDevice(path);
}

bool FakeSystem::ExecutablePath(std::string* path, std::string* error) {
  if (!executablePath) {
    *error = "readlink /proc/self/exe: no such file or directory";
    return false;
  }
  *path = *executablePath;
  return true;
}

std::optional<std::string> FakeSystem::FindProgram(const std::string& name) {
  if (programsOnPath.count(name)) return "/usr/bin/" + name;
  return std::nullopt;
}

void FakeSystem::RunShell(const std::string& text) { RunProgram({"bash", {"-c", text}, std::nullopt, false}); }

ProgramResult FakeSystem::RunProgram(const ProgramCall& call) {
  Command command{call.program, call.args, call.input};
  // Recorded before the hook runs, so onRun already finds its own call last in `commands`.
  commands.push_back(command);
  if (onRun) return onRun(command);
  ProgramResult ok;
  ok.started = true;
  return ok;
}

void FakeSystem::Sleep(int seconds) {
  sleeps.push_back(seconds);
  clock += seconds;
  if (onSleep) onSleep(seconds);
  // Checked after recording and the hook. With a budget of 10 and the clock at 8, a sleep of 2
  // passes and one of 3 throws; a negative budget means no limit.
  if (sleepBudget >= 0 && clock > sleepBudget) throw SleepBudgetExhausted{};
}

bool FakeSystem::ListInterfaces(std::vector<Interface>* interfaces) {
  ++enumerations;
  interfaces->clear();
  if (interfaceScript.empty()) return true;
  std::optional<std::vector<Interface>> entry = interfaceScript.front();
  // The last entry stays and answers every later call: a script of A, nullopt, B gives A, a
  // failure, then B each time.
  if (interfaceScript.size() > 1) interfaceScript.pop_front();
  if (!entry) return false;
  *interfaces = *entry;
  return true;
}

int FakeSystem::WaitForTerminationSignal() { return SIGTERM; }

void FakeSystem::Exit(int status) { throw ExitCalled{status}; }

}  // namespace dorvane
