// The one seam between the agent and the operating system. Everything that touches files under fixed
// paths, starts programs, sleeps, enumerates interfaces or asks about the process goes through Sys().
// The real implementation is installed by default; tests swap in a FakeSystem, and dorvane-medium's
// preview its in-memory guest, with ScopedSystem.
#ifndef DORVANE_LINUX_SYSTEM_SYSTEM_H_
#define DORVANE_LINUX_SYSTEM_SYSTEM_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

// A status query tells a missing path apart from every other failure.
enum class PathStatus { kExists, kMissing, kOtherError };

struct Interface {
  std::string name;
  std::string hardwareAddress;  // raw bytes; empty when the link has none worth naming
};
// The bytes of an Ethernet address, the only kind a network file can match a link by.
inline constexpr size_t kEthernetAddressSize = 6;

// How a directly started program ended.
struct ProgramResult {
  bool started = false;  // false: it could not be started, or how it ended is unknown; `error` says why
  std::string error;
  bool signaled = false;  // ended by `signal` rather than with `exitStatus`
  int exitStatus = 0;
  int signal = 0;
  std::string output;  // its standard output, when it was asked for
};

// A program to start directly, without a shell. Standard error is always thrown away.
struct ProgramCall {
  std::string program;  // a name without "/" is looked up on the search path, as FindProgram finds it
  std::vector<std::string> args;
  std::optional<std::string> input;  // written to standard input, then closed; none: the null device
  bool captureOutput = false;        // false: standard output goes to the null device
};

// A file opened for writing; closed when destroyed.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of `data`; false when any of it could not be written, with the system's reason in
  // `error` ("write PATH: reason").
  virtual bool Write(std::string_view data, std::string* error = nullptr) = 0;
};

enum class OpenMode {
  kTruncate,   // write-only, created if missing, truncated
  kKeep,       // write-only, created if missing, not truncated
  kExclusive,  // write-only, must not exist yet
};

class System {
 public:
  virtual ~System() = default;

  // Files. Paths are the guest's absolute paths. Failures fill `error`, when given, with the
  // operation, the path and the system's reason, e.g. "open /etc/hosts: permission denied".
  virtual PathStatus Stat(const std::string& path) = 0;  // follows symbolic links
  virtual bool ReadFile(const std::string& path, std::string* content, std::string* error = nullptr) = 0;
  // Reads a regular file of at most `limit` bytes, links followed. The open never waits, so a FIFO, a
  // device, a directory or a larger file fails at once, unread.
  virtual bool ReadRegularFile(const std::string& path, size_t limit, std::string* content) = 0;
  virtual std::unique_ptr<WritableFile> OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                                     std::string* error = nullptr) = 0;
  // Rewrites a file through a new one renamed over it, so no reader ever sees half of it. A symbolic
  // link in its place is followed; the file's owner and mode are kept. The new file has one name per
  // file, so what a write cut short left behind is replaced by the next write, never piled up.
  virtual bool ReplaceFile(const std::string& path, std::string_view content, std::string* error = nullptr) = 0;
  // Puts a new file, owned by the process and with exactly `mode` (no umask), in place of `path`
  // through a rename: no reader ever sees half of it or another mode. Whatever stood there, a link
  // included, is replaced.
  virtual bool InstallFile(const std::string& path, std::string_view content, unsigned mode,
                           std::string* error = nullptr) = 0;
  virtual bool Remove(const std::string& path, std::string* error = nullptr) = 0;
  virtual bool Chmod(const std::string& path, unsigned mode, std::string* error = nullptr) = 0;
  virtual bool Symlink(const std::string& target, const std::string& link, std::string* error = nullptr) = 0;
  // A new folder with exactly `mode` (no umask); false when anything stands at the path already.
  virtual bool MakeDirectory(const std::string& path, unsigned mode, std::string* error = nullptr) = 0;
  // The names in the folder `path` (links followed), sorted, without "." and ".."; false when it is
  // no folder or cannot be read.
  virtual bool ListDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  // A plain read-only open, closed at once; on an optical drive it fails while there is no medium.
  virtual bool ProbeDevice(const std::string& path) = 0;
  // Every symbolic link in `path` resolved; empty when that fails.
  virtual std::string ResolvePath(const std::string& path) = 0;

  // The process.
  virtual bool ExecutablePath(std::string* path, std::string* error) = 0;
  // The path the process was started by, its first argument as given; empty when unknown.
  virtual std::string StartedAs() = 0;
  virtual int ParentProcessId() = 0;
  // The path of `name` on the search path (PATH, or root's usual one when it is unset), or nothing:
  // where RunProgram starts it from.
  virtual std::optional<std::string> FindProgram(const std::string& name) = 0;
  // Local date and time as "YYYY/MM/DD hh:mm:ss".
  virtual std::string LocalTimestamp() = 0;

  // Programs.
  virtual ProgramResult RunProgram(const ProgramCall& call) = 0;

  // What the agent does itself where the guest lacks the program that would do it. Each failure fills
  // `error`, when given, with the operation, the path or name and the system's reason.
  // The running host name, by the system call.
  virtual bool SetRunningHostName(const std::string& name, std::string* error = nullptr) = 0;
  // Unmounts what is mounted at `path` (a link in its place is not followed).
  virtual bool Unmount(const std::string& path, std::string* error = nullptr) = 0;
  // Asks the optical drive `device` to open its tray and then to close it. The device is opened without
  // waiting for a medium and only a block device that answers as an optical drive is asked; every
  // outcome is ignored.
  virtual void EjectDrive(const std::string& device) = 0;

  // Time.
  virtual void Sleep(int seconds) = 0;

  // Network interfaces in the kernel's order; false when the enumeration failed.
  virtual bool ListInterfaces(std::vector<Interface>* interfaces) = 0;

  // Serving mode: SIGTERM and SIGINT are blocked before any thread starts, then waited for.
  virtual void BlockTerminationSignals() = 0;
  virtual int WaitForTerminationSignal() = 0;
  // Ends the process at once, after flushing standard output, without running static destructors.
  [[noreturn]] virtual void Exit(int status) = 0;
};

// The process-wide seam. The agent never swaps it; a test or the preview swaps it for a while, while no
// other thread uses it.
System& Sys();

class ScopedSystem {
 public:
  explicit ScopedSystem(System& replacement);
  ~ScopedSystem();
  ScopedSystem(const ScopedSystem&) = delete;
  ScopedSystem& operator=(const ScopedSystem&) = delete;

 private:
  System* previous_;
};

// The shell runner: `SHELL -c text` through RunProgram, streams on the null device, outcome ignored.
void RunShell(const std::string& text);
// The shell RunShell starts, chosen at each call: bash where the guest has it, else its POSIX sh; bash
// again where it has neither, which then cannot start.
std::string ShellRunner();

// Starts `program` directly, without a shell, its input and output on the null device.
ProgramResult RunDirect(const std::string& program, std::vector<std::string> args);

// True when the program started and exited with status 0.
bool Succeeded(const ProgramResult& result);

// Writes `content` whole to `path`: created with `mode` when missing, otherwise truncated and keeping
// its mode.
bool WriteWholeFile(const std::string& path, std::string_view content, unsigned mode, std::string* error = nullptr);

// The file's text; empty when it cannot be read, a directory among other things, so a search in it
// finds nothing.
std::string ReadOrEmpty(const std::string& path);

}  // namespace dorvane

#endif  // DORVANE_LINUX_SYSTEM_SYSTEM_H_
