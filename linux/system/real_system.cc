#include "linux/system/real_system.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace dorvane {
namespace {

constexpr const char* kDefaultSearchPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr const char* kNullDevice = "/dev/null";

class FdFile : public WritableFile {
 public:
  FdFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FdFile() override { ::close(fd_); }  // a failed close has nothing left to tell anyone
  bool Write(std::string_view data, std::string* error) override {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // nothing written at all would loop for ever
        if (error) *error = SystemError("write", path_, n < 0 ? errno : EIO);
        return false;
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
  std::string path_;  // as the guest names it, for errors
};

void SetError(std::string* error, const std::string& op, const std::string& path, int err) {
  if (error) *error = SystemError(op, path, err);
}

bool ReadAll(int fd, std::string* out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string SystemError(const std::string& op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return op + " " + path + ": " + reason;
}

RealSystem::RealSystem(std::string root) : root_(std::move(root)) {
  // Writing to a program that has already gone must not end the agent; children get the default back.
  ::signal(SIGPIPE, SIG_IGN);
}

PathStatus RealSystem::Stat(const std::string& path) {
  struct stat st;
  if (::stat(Map(path).c_str(), &st) == 0) return PathStatus::kExists;
  return errno == ENOENT ? PathStatus::kMissing : PathStatus::kOtherError;
}

bool RealSystem::ReadFile(const std::string& path, std::string* content, std::string* error) {
  int fd = ::open(Map(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "open", path, errno);
    return false;
  }
  std::string data;
  bool ok = ReadAll(fd, &data);
  int err = errno;
  ::close(fd);
  if (!ok) {
    SetError(error, "read", path, err);
    return false;
  }
  *content = std::move(data);
  return true;
}

std::unique_ptr<WritableFile> RealSystem::OpenForWrite(const std::string& path, OpenMode how, unsigned mode,
                                                       std::string* error) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (how == OpenMode::kTruncate) flags |= O_TRUNC;
  if (how == OpenMode::kExclusive) flags |= O_EXCL;
  int fd = ::open(Map(path).c_str(), flags, static_cast<mode_t>(mode));
  if (fd < 0) {
    SetError(error, "open", path, errno);
    return nullptr;
  }
  return std::make_unique<FdFile>(fd, path);
}

// Writes `content` to a new file beside `target`, gives it `mode` (and, when `owner` is given, that
// file's owner), and renames it over `target`, so no reader ever sees half of it.
bool RealSystem::RenameNewFileOver(const std::string& path, const std::string& target, std::string_view content,
                                   unsigned mode, const struct stat* owner, std::string* error) {
  std::string temp = DirName(target) + "/.dorvane.XXXXXX";
  int fd = ::mkstemp(temp.data());  // mode 0600 from the start, whatever the umask
  if (fd < 0) {
    SetError(error, "create", path, errno);
    return false;
  }
  FdFile file(fd, path);
  bool ok = file.Write(content, nullptr);
  int err = errno;
  if (ok) {
    ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 &&
         (owner == nullptr || ::fchown(fd, owner->st_uid, owner->st_gid) == 0);
    err = errno;
  }
  if (ok) {
    ok = ::fsync(fd) == 0;
    err = errno;
  }
  if (ok) {
    ok = ::rename(temp.c_str(), target.c_str()) == 0;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    SetError(error, "write", path, err);
    return false;
  }
  // Make the rename itself durable.
  int dir = ::open(DirName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool RealSystem::ReplaceFile(const std::string& path, std::string_view content, std::string* error) {
  // The file itself, not a link to it, is what gets replaced.
  std::string target = Map(path);
  char resolved[PATH_MAX];
  if (::realpath(target.c_str(), resolved) != nullptr) target = resolved;

  struct stat st;
  if (::stat(target.c_str(), &st) == 0) return RenameNewFileOver(path, target, content, st.st_mode & 07777, &st, error);
  return RenameNewFileOver(path, target, content, 0644, nullptr, error);
}

bool RealSystem::InstallFile(const std::string& path, std::string_view content, unsigned mode, std::string* error) {
  return RenameNewFileOver(path, Map(path), content, mode, nullptr, error);
}

bool RealSystem::Remove(const std::string& path, std::string* error) {
  std::string mapped = Map(path);
  if (::unlink(mapped.c_str()) == 0) return true;
  int err = errno;
  // Like rm without -r: an empty directory goes too.
  if (err == EISDIR || err == EPERM) {
    if (::rmdir(mapped.c_str()) == 0) return true;
  }
  SetError(error, "remove", path, err);
  return false;
}

bool RealSystem::Chmod(const std::string& path, unsigned mode, std::string* error) {
  if (::chmod(Map(path).c_str(), static_cast<mode_t>(mode)) == 0) return true;
  SetError(error, "chmod", path, errno);
  return false;
}

bool RealSystem::Symlink(const std::string& target, const std::string& link, std::string* error) {
  if (::symlink(target.c_str(), Map(link).c_str()) == 0) return true;
  SetError(error, "symlink", link, errno);
  return false;
}

bool RealSystem::ProbeDevice(const std::string& path) {
  int fd = ::open(Map(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string RealSystem::ResolvePath(const std::string& path) {
  if (path.empty()) return "";
  char resolved[PATH_MAX];
  if (::realpath(Map(path).c_str(), resolved) == nullptr) return "";
  std::string result = resolved;
  if (!root_.empty()) {
    if (result.compare(0, root_.size(), root_) != 0) return "";
    result.erase(0, root_.size());
    if (result.empty()) result = "/";
  }
  return result;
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

int RealSystem::ParentProcessId() { return static_cast<int>(::getppid()); }

std::optional<std::string> RealSystem::FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (::access(name.c_str(), X_OK) == 0) return name;
    return std::nullopt;
  }
  const char* env = std::getenv("PATH");
  std::string search = env ? env : kDefaultSearchPath;
  size_t start = 0;
  for (;;) {
    size_t end = search.find(':', start);
    std::string dir = search.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::string RealSystem::LocalTimestamp() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}

void RealSystem::RunShell(const std::string& text) { RunProgram({"bash", {"-c", text}, std::nullopt, false}); }

ProgramResult RealSystem::RunProgram(const ProgramCall& call) {
  ProgramResult result;
  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  if (call.input && ::pipe2(inPipe, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  if (call.captureOutput && ::pipe2(outPipe, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    if (call.input) ::close(inPipe[0]), ::close(inPipe[1]);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (call.input) {
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, kNullDevice, O_RDONLY, 0);
  }
  if (call.captureOutput) {
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, kNullDevice, O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, kNullDevice, O_WRONLY, 0);

  // Children start with no signal blocked and the default reaction to every signal the agent changed.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(call.program.c_str()));
  for (const std::string& arg : call.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid;
  int rc = posix_spawnp(&pid, call.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (call.input) ::close(inPipe[0]);
  if (call.captureOutput) ::close(outPipe[1]);
  if (rc != 0) {
    result.error = std::strerror(rc);
    if (!result.error.empty()) result.error[0] = static_cast<char>(std::tolower(result.error[0]));
    if (call.input) ::close(inPipe[1]);
    if (call.captureOutput) ::close(outPipe[0]);
    return result;
  }
  result.started = true;

  // Feed the input and drain the output together, so neither side can stall the other.
  std::string_view pending = call.input ? std::string_view(*call.input) : std::string_view();
  int inFd = call.input ? inPipe[1] : -1;
  int outFd = call.captureOutput ? outPipe[0] : -1;
  if (inFd >= 0 && pending.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  while (inFd >= 0 || outFd >= 0) {
    struct pollfd fds[2];
    nfds_t count = 0;
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        ssize_t n = ::write(inFd, pending.data(), pending.size());
        if (n > 0) pending.remove_prefix(static_cast<size_t>(n));
        if ((n < 0 && errno != EINTR && errno != EAGAIN) || pending.empty()) {
          ::close(inFd);
          inFd = -1;
        }
      } else if (fds[i].fd == outFd) {
        char buf[4096];
        ssize_t n = ::read(outFd, buf, sizeof buf);
        if (n > 0) {
          result.output.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          ::close(outFd);
          outFd = -1;
        }
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  if (outFd >= 0) ::close(outFd);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  } else {
    result.exitStatus = WEXITSTATUS(status);
  }
  return result;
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
