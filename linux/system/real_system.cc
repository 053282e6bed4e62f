#include "linux/system/real_system.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "linux/system/drive.h"
#include "linux/system/paths.h"
#include "linux/system/unique_fd.h"

extern char** environ;

namespace dorvane {
namespace {

constexpr size_t kOutputChunk = 4096;
constexpr const char* kNullDevice = "/dev/null";

// The signals whose reaction the agent changes (SIGPIPE ignored; SIGTERM and SIGINT waited for).
constexpr int kChangedSignals[] = {SIGPIPE, SIGTERM, SIGINT};

// How a program is started: its standard streams (-1: the null device; standard error always there),
// no signal blocked and the default reaction to every signal the agent changed. posix_spawn blocks
// every signal until the child has reset the reactions, so no handler of the agent's ever runs in it.
// Released however the start ends; `error()` is the first setting the C library refused, 0 when none.
class SpawnSettings {
 public:
  SpawnSettings(int input, int output) {
    actionsMade_ = Keep(posix_spawn_file_actions_init(&actions_));
    attrMade_ = Keep(posix_spawnattr_init(&attr_));
    if (error_ != 0) return;
    if (input >= 0) {
      Keep(posix_spawn_file_actions_adddup2(&actions_, input, 0));
    } else {
      Keep(posix_spawn_file_actions_addopen(&actions_, 0, kNullDevice, O_RDONLY, 0));
    }
    if (output >= 0) {
      Keep(posix_spawn_file_actions_adddup2(&actions_, output, 1));
    } else {
      Keep(posix_spawn_file_actions_addopen(&actions_, 1, kNullDevice, O_WRONLY, 0));
    }
    Keep(posix_spawn_file_actions_addopen(&actions_, 2, kNullDevice, O_WRONLY, 0));

    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : kChangedSignals) sigaddset(&defaults, sig);
    Keep(posix_spawnattr_setsigmask(&attr_, &none));
    Keep(posix_spawnattr_setsigdefault(&attr_, &defaults));
    Keep(posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }
  ~SpawnSettings() {
    if (actionsMade_) posix_spawn_file_actions_destroy(&actions_);
    if (attrMade_) posix_spawnattr_destroy(&attr_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // The error number of the first setting the C library refused; 0 when it took them all.
  int error() const { return error_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  bool Keep(int result) {
    if (result != 0 && error_ == 0) error_ = result;
    return result == 0;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool actionsMade_ = false, attrMade_ = false;
  int error_ = 0;
};

// The search path programs are found on: PATH, or root's usual one when it is unset. The C library's
// own default (/bin:/usr/bin) would miss chpasswd and the network tools in the sbin folders, and the
// agent starts the path it found itself, so finding and starting agree either way.
std::string SearchPath() {
  const char* env = std::getenv("PATH");
  return env ? env : kDefaultSearchPath;
}

// Where `name` is run from, found as execvp finds it: a name with a "/" is taken as it stands; else the
// first entry of the search path that holds a regular file this process may run. Entries that are
// missing or no folders are passed over, and so are those that deny the name, which is then the reason
// when no entry takes it. 0 with the path in `found`, or the system's error number.
int Locate(const std::string& name, std::string* found) {
  if (name.empty()) return ENOENT;
  if (name.find('/') != std::string::npos) {
    *found = name;
    return 0;
  }
  int reason = ENOENT;
  for (const std::string& candidate : SearchCandidates(name, SearchPath())) {
    struct stat st;
    if (::stat(candidate.c_str(), &st) != 0) {
      if (errno == EACCES) reason = EACCES;
      continue;
    }
    if (!S_ISREG(st.st_mode) || ::access(candidate.c_str(), X_OK) != 0) {
      reason = EACCES;
      continue;
    }
    *found = candidate;
    return 0;
  }
  return reason;
}

// Starts the program found at `path` under the name `call.program`: 0 with its process id in `pid`, or
// the system's error number.
int Spawn(const std::string& path, const ProgramCall& call, int input, int output, pid_t* pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(call.program.c_str()));
  for (const std::string& arg : call.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  SpawnSettings settings(input, output);
  if (settings.error() != 0) return settings.error();
  return ::posix_spawn(pid, path.c_str(), settings.actions(), settings.attr(), argv.data(), environ);
}

// Waits for the program's end and records how it ended. A wait that fails (the child reaped elsewhere)
// leaves the end unknown, which is no success: the result then reads as a program that did not run.
void Reap(pid_t pid, ProgramResult* result) {
  int status = 0;
  pid_t ended;
  while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (ended < 0) {
    result->started = false;
    result->error = SystemError("waitpid", std::to_string(pid), errno);
    return;
  }
  if (WIFSIGNALED(status)) {
    result->signaled = true;
    result->signal = WTERMSIG(status);
  } else {
    result->exitStatus = WEXITSTATUS(status);
  }
}

struct Pipe {
  UniqueFd read, write;
};

// A pipe whose ends no started program inherits unless they are handed to it.
bool OpenPipe(Pipe* pipe, std::string* error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = SystemReason(errno);
    return false;
  }
  pipe->read.Reset(fds[0]);
  pipe->write.Reset(fds[1]);
  return true;
}

// Writes some of `pending` to `input`; closes it once all is written or the reader has gone.
void FeedSome(UniqueFd& input, std::string_view& pending) {
  ssize_t n = ::write(input.get(), pending.data(), pending.size());
  if (n > 0) pending.remove_prefix(static_cast<size_t>(n));
  if ((n < 0 && errno != EINTR && errno != EAGAIN) || pending.empty()) input.Reset();
}

// Reads what `output` has; closes it at its end or on an error.
void DrainSome(UniqueFd& output, std::string* text) {
  char buf[kOutputChunk];
  ssize_t n = ::read(output.get(), buf, sizeof buf);
  if (n > 0) {
    text->append(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    output.Reset();
  }
}

// Feeds the input and drains the output together, so neither side can stall the other.
void Exchange(std::string_view pending, UniqueFd input, UniqueFd output, std::string* text) {
  if (pending.empty()) input.Reset();
  // A write to a blocking pipe waits until all of it fits, however full the output pipe grows meanwhile.
  if (input) ::fcntl(input.get(), F_SETFL, ::fcntl(input.get(), F_GETFL) | O_NONBLOCK);
  while (input || output) {
    struct pollfd fds[2];
    nfds_t count = 0;
    int inputAt = -1, outputAt = -1;
    if (input) {
      inputAt = static_cast<int>(count);
      fds[count++] = {input.get(), POLLOUT, 0};
    }
    if (output) {
      outputAt = static_cast<int>(count);
      fds[count++] = {output.get(), POLLIN, 0};
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (inputAt >= 0 && fds[inputAt].revents != 0) FeedSome(input, pending);
    if (outputAt >= 0 && fds[outputAt].revents != 0) DrainSome(output, text);
  }
}

}  // namespace

RealSystem::RealSystem() {
  // Writing to a program that has already gone must not end the agent; children get the default back.
  ::signal(SIGPIPE, SIG_IGN);
}

PathStatus RealSystem::Stat(const std::string& path) { return StatHostPath(path); }

bool RealSystem::ReadFile(const std::string& path, std::string* content, std::string* error) {
  return ReadHostFile(path, path, content, error);
}

bool RealSystem::ReadRegularFile(const std::string& path, size_t limit, std::string* content) {
  return ReadRegularHostFile(path, limit, content);
}

std::unique_ptr<WritableFile> RealSystem::OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                                       std::string* error) {
  return OpenHostFileForWrite(path, path, how, mode, error);
}

bool RealSystem::ReplaceFile(const std::string& path, std::string_view content, std::string* error) {
  // The file itself, not a link to it, is what gets replaced; a path that does not resolve is replaced
  // as it stands.
  std::string target = RealSystem::ResolvePath(path);
  return ReplaceHostFile(target.empty() ? path : target, path, content, error);
}

bool RealSystem::Remove(const std::string& path, std::string* error) { return RemoveHostPath(path, path, error); }

bool RealSystem::InstallFile(const std::string& path, std::string_view content, unsigned mode, std::string* error) {
  return InstallHostFile(path, path, content, mode, error);
}

bool RealSystem::Chmod(const std::string& path, unsigned mode, std::string* error) {
  return ChmodHostPath(path, path, mode, error);
}

bool RealSystem::Symlink(const std::string& target, const std::string& link, std::string* error) {
  return SymlinkHostPath(target, link, link, error);
}

bool RealSystem::ProbeDevice(const std::string& path) { return ProbeHostDevice(path); }

bool RealSystem::MakeDirectory(const std::string& path, unsigned mode, std::string* error) {
  return MakeHostDirectory(path, path, mode, error);
}

bool RealSystem::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  return ListHostDirectory(path, names);
}

std::string RealSystem::ResolvePath(const std::string& path) {
  if (path.empty()) return "";
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return "";
  return resolved;
}

bool RealSystem::ExecutablePath(std::string* path, std::string* error) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n < 0) {
    *error = SystemError("readlink", "/proc/self/exe", errno);
    return false;
  }
  if (static_cast<size_t>(n) >= sizeof buf) {
    *error = SystemError("readlink", "/proc/self/exe", ENAMETOOLONG);
    return false;
  }
  path->assign(buf, static_cast<size_t>(n));
  return true;
}

// The C library keeps argv[0] as it was given.
std::string RealSystem::StartedAs() { return program_invocation_name ? program_invocation_name : ""; }

int RealSystem::ParentProcessId() { return static_cast<int>(::getppid()); }

std::optional<std::string> RealSystem::FindProgram(const std::string& name) {
  std::string path;
  if (Locate(name, &path) != 0) return std::nullopt;
  if (name.find('/') != std::string::npos && ::access(name.c_str(), X_OK) != 0) return std::nullopt;
  return path;
}

std::string RealSystem::LocalTimestamp() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}

ProgramResult RealSystem::RunProgram(const ProgramCall& call) {
  ProgramResult result;
  Pipe input, output;
  if ((call.input && !OpenPipe(&input, &result.error)) || (call.captureOutput && !OpenPipe(&output, &result.error))) {
    return result;
  }
  // Found here and started from the path found, so that FindProgram and the start never disagree.
  std::string path;
  if (int err = Locate(call.program, &path); err != 0) {
    result.error = SystemReason(err);
    return result;
  }
  pid_t pid;
  if (int err = Spawn(path, call, input.read.get(), output.write.get(), &pid); err != 0) {
    result.error = SystemReason(err);
    return result;
  }
  result.started = true;
  // The child holds its own ends now; keeping ours open would hide the end of its output.
  input.read.Reset();
  output.write.Reset();
  Exchange(call.input ? std::string_view(*call.input) : std::string_view(), std::move(input.write),
           std::move(output.read), &result.output);
  Reap(pid, &result);
  return result;
}

bool RealSystem::SetRunningHostName(const std::string& name, std::string* error) {
  if (::sethostname(name.data(), name.size()) == 0) return true;
  SetSystemError(error, "sethostname", name, errno);
  return false;
}

bool RealSystem::Unmount(const std::string& path, std::string* error) {
  if (::umount2(path.c_str(), UMOUNT_NOFOLLOW) == 0) return true;
  SetSystemError(error, "umount", path, errno);
  return false;
}

void RealSystem::EjectDrive(const std::string& device) {
  // Without a medium a plain open of a drive fails; non-blocking, it also never waits for one, nor for
  // a FIFO's writer.
  UniqueFd fd(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  // Only a block device is asked: files and other devices take the same numbers for other things.
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISBLK(st.st_mode)) return;
  MoveTray([&fd](unsigned long number, void* argument) { return ::ioctl(fd.get(), number, argument); });
}

void RealSystem::Sleep(int seconds) {
  struct timespec left = {seconds, 0};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void RealSystem::BlockTerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int RealSystem::WaitForTerminationSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  for (;;) {
    int sig = 0;
    if (::sigwait(&set, &sig) == 0) return sig;
  }
}

void RealSystem::Exit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace dorvane
