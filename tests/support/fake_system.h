// A System for tests: files live under a temporary root, programs are recorded instead of run, sleeps
// advance a virtual clock, and interface lists and the process's facts are scripted. The root is a
// boundary, as if the guest were entered with chroot: every path, symbolic links and ".." included, is
// resolved inside it, and a link's absolute target starts at the root.
#ifndef DORVANE_TESTS_SUPPORT_FAKE_SYSTEM_H_
#define DORVANE_TESTS_SUPPORT_FAKE_SYSTEM_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "linux/system/paths.h"
#include "linux/system/real_system.h"  // tests that run real tools beside the fake
#include "linux/system/system.h"
#include "tests/support/test_support.h"

namespace dorvane {

// One started program as the fake saw it. Shell runner texts appear as bash -c TEXT (sh -c TEXT where
// the guest has no bash). What the agent asks of the system itself where the guest lacks a program
// appears in the same list as a Request.
struct Command {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> input;

  bool operator==(const Command&) const = default;
};
void PrintTo(const Command& command, std::ostream* os);

Command Shell(const std::string& text);
Command Program(const std::string& program, std::vector<std::string> args = {},
                std::optional<std::string> input = std::nullopt);
// A request made without a program: "sethostname" with the name, "umount" with the path, "eject" with
// the drive (its tray opened and closed).
Command Request(const std::string& what, std::vector<std::string> args);

// Thrown by Sleep once the virtual clock passes the budget, to end the agent's endless loops.
struct SleepBudgetExhausted {};
// Thrown by Exit instead of ending the test process.
struct ExitCalled {
  int status;
};

// Final: a test watches the files the agent opens through onOpen, not through a subclass.
class FakeSystem final : public System {
 public:
  // The guest's root is a new folder in `parent`; by default in the system's temporary folder.
  explicit FakeSystem(const std::string& parent = "");
  ~FakeSystem() override;
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;

  // Test set-up and inspection of the guest's files, by guest path.
  // Where `path` lies on this machine, its last part left unresolved; "" gives the root itself.
  std::string HostPath(const std::string& path) const;
  void WriteFile(const std::string& path, const std::string& content);  // parents created as needed
  void MakeDir(const std::string& path);
  void Delete(const std::string& path);  // whatever is there, recursively
  void MakeSymlink(const std::string& target, const std::string& link);  // parents created as needed
  void MakeFifo(const std::string& path);  // parents created as needed
  void SetMode(const std::string& path, unsigned mode);  // through a link in its place
  void SetOwner(const std::string& path, unsigned uid, unsigned gid);  // of a link itself, not its target
  std::optional<std::string> FileText(const std::string& path) const;  // nothing when unreadable
  bool Exists(const std::string& path) const;
  unsigned Mode(const std::string& path) const;  // permission bits; 0 when missing
  struct Owner {
    unsigned uid;
    unsigned gid;
    bool operator==(const Owner&) const = default;
  };
  std::optional<Owner> OwnerOf(const std::string& path) const;  // of a link itself; nothing when missing
  std::optional<std::string> LinkTarget(const std::string& path) const;  // nothing when no link is there
  bool IsFolder(const std::string& path) const;  // a link in its place followed
  std::vector<std::string> Names(const std::string& folder) const;  // sorted; empty when no folder
  // Every path under the root, sorted, with the text of a regular file, "-> TARGET" for a link and
  // "(folder)" or "(other)" for the rest: for checks that nothing was written.
  std::map<std::string, std::string> Tree() const;

  // What the agent did.
  std::vector<Command> commands;
  std::vector<int> sleeps;
  int64_t clock = 0;  // seconds slept in all
  int enumerations = 0;
  std::vector<std::string> ShellTexts() const;  // the shell runner's texts only, in order, bash's or sh's

  // Scripted behaviour.
  int64_t sleepBudget = -1;  // negative: unlimited
  // Called for every started program (shell runner included) and every Request; its result is what the
  // agent sees (a request succeeds with exit status 0).
  std::function<ProgramResult(const Command&)> onRun;
  // Called after each recorded sleep, so the guest can change while the agent waits.
  std::function<void(int)> onSleep;
  // Called with every file opened for writing; what it returns is what the agent writes to, so a test
  // can watch the file's writes and its closing.
  std::function<std::unique_ptr<WritableFile>(const std::string& path, std::unique_ptr<WritableFile>)> onOpen;
  // Each enumeration takes the front entry; the last one stays. Nothing: the enumeration fails.
  std::deque<std::optional<std::vector<Interface>>> interfaceScript;
  std::optional<std::string> executablePath = "/opt/dorvane/dorvane";  // nothing: readlink fails
  std::string startedAs = "dorvane";  // the first argument, as a shell that found it on PATH gives it
  std::set<std::string> drivesWithoutMedium;
  // Folders (guest paths, as resolved) whose file system refuses what is written below them: EROFS as a
  // read-only one does, at once; ENOSPC as a full one does, where an open still creates or truncates
  // the file and then no byte goes in, and a mode can still be changed or a file removed.
  std::map<std::string, int> unwritableFolders;
  std::set<std::string> programsOnPath;
  // Programs every guest has unless a test takes them away, as a full install has them.
  std::set<std::string> basePrograms = {"bash", "sh", "hostname", "eject", "sudo"};
  int parentPid = 1;
  std::string timestamp = "2026/12/16 09:05:07";

  PathStatus Stat(const std::string& path) override;
  bool ReadFile(const std::string& path, std::string* content, std::string* error = nullptr) override;
  bool ReadRegularFile(const std::string& path, size_t limit, std::string* content) override;
  std::unique_ptr<WritableFile> OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                             std::string* error = nullptr) override;
  bool ReplaceFile(const std::string& path, std::string_view content, std::string* error = nullptr) override;
  bool InstallFile(const std::string& path, std::string_view content, unsigned mode,
                   std::string* error = nullptr) override;
  bool Remove(const std::string& path, std::string* error = nullptr) override;
  bool Chmod(const std::string& path, unsigned mode, std::string* error = nullptr) override;
  bool Symlink(const std::string& target, const std::string& link, std::string* error = nullptr) override;
  bool MakeDirectory(const std::string& path, unsigned mode, std::string* error = nullptr) override;
  bool ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  bool ProbeDevice(const std::string& path) override;
  std::string ResolvePath(const std::string& path) override;
  bool ExecutablePath(std::string* path, std::string* error) override;
  std::string StartedAs() override { return startedAs; }
  int ParentProcessId() override { return parentPid; }
  std::optional<std::string> FindProgram(const std::string& name) override;
  std::string LocalTimestamp() override { return timestamp; }
  ProgramResult RunProgram(const ProgramCall& call) override;
  bool SetRunningHostName(const std::string& name, std::string* error = nullptr) override;
  bool Unmount(const std::string& path, std::string* error = nullptr) override;
  void EjectDrive(const std::string& device) override;
  void Sleep(int seconds) override;
  bool ListInterfaces(std::vector<Interface>* interfaces) override;
  void BlockTerminationSignals() override {}
  int WaitForTerminationSignal() override;
  [[noreturn]] void Exit(int status) override;

 private:
  struct Resolved {
    std::string host;
    std::string guest;
    int error = 0;  // why the path is not there, as the kernel would say
    // Missing or stopped by a file, an operation on `host` fails or creates the file as the system would;
    // anything else (a loop of links) it could not repeat.
    bool Reachable() const;
  };
  // What `path` (resolved, inside the root) is, without following a link in its place.
  PathNode Node(const std::string& path) const;
  // `path` resolved inside the root, as far as it exists; the rest stays as written.
  Resolved Resolve(const std::string& path, Follow follow) const;
  std::string HostOrThrow(const std::string& path, Follow follow) const;
  // Resolve for an operation: false, with "op path: reason" in `error`, when the path cannot be resolved.
  bool Reach(const std::string& path, Follow follow, const char* op, std::string* error, std::string* host) const;

  // The error of unwritableFolders that the file system holding `path` (resolved with `follow`) meets;
  // 0 when it is writable.
  int Refusal(const std::string& path, Follow follow) const;
  // True, with "op path: reason" in `error`, when that file system refuses the operation: a full one
  // refuses only what needs room.
  bool Refused(const std::string& path, Follow follow, bool needsRoom, const char* op, std::string* error) const;

  // Records a request and lets onRun play it.
  bool Record(Command request);

  ScopedTempDir root_;
};

}  // namespace dorvane

#endif  // DORVANE_TESTS_SUPPORT_FAKE_SYSTEM_H_
