#include "linux/system/child.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "linux/system/files.h"

extern char** environ;

namespace dorvane {
namespace {

constexpr const char* kNullDevice = "/dev/null";
constexpr int kCannotRun = 127;  // what a shell reports for a program it could not run

// The signals whose reaction the agent changes (SIGPIPE ignored; SIGTERM and SIGINT waited for).
constexpr int kChangedSignals[] = {SIGPIPE, SIGTERM, SIGINT};

// How posix_spawnp starts the child: its standard streams, no signal blocked and the default reaction
// to every signal the agent changed. Released however the start ends.
class SpawnSettings {
 public:
  SpawnSettings(int input, int output) {
    posix_spawn_file_actions_init(&actions_);
    if (input >= 0) {
      posix_spawn_file_actions_adddup2(&actions_, input, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions_, 0, kNullDevice, O_RDONLY, 0);
    }
    if (output >= 0) {
      posix_spawn_file_actions_adddup2(&actions_, output, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions_, 1, kNullDevice, O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions_, 2, kNullDevice, O_WRONLY, 0);

    posix_spawnattr_init(&attr_);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : kChangedSignals) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

std::vector<std::string> SearchCandidates(const std::string& program) {
  const char* env = std::getenv("PATH");
  return SearchCandidates(program, env ? env : kDefaultSearchPath);
}

std::vector<std::string> SearchCandidates(const std::string& program, std::string_view search) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return {program};
  std::vector<std::string> paths;
  for (;;) {
    size_t end = search.find(':');
    std::string_view dir = search.substr(0, end);
    paths.push_back(std::string(dir.empty() ? "." : dir) + "/" + program);
    if (end == std::string_view::npos) return paths;
    search.remove_prefix(end + 1);
  }
}

namespace {

#if defined(__x86_64__)

constexpr bool kSharedMemoryStart = true;

// The kernel's own entry: no C library, so nothing the caller's thread owns (errno above all) is
// written. Returns the result, or minus the error number.
[[gnu::always_inline]] inline long Kernel(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  long result;
  register long r10 asm("r10") = d;
  asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
  return result;
}

// The kernel's struct sigaction; only the default reaction is ever set through it.
struct KernelSigaction {
  unsigned long handler;
  unsigned long flags;
  unsigned long restorer;
  unsigned long mask;
};

// Makes `fd` (-1: the null device, opened with `flags`) the child's descriptor `target`. 0, or minus the
// error number.
[[gnu::always_inline]] inline long PlaceStream(int fd, int target, int flags) {
  if (fd < 0) {
    long opened = Kernel(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kNullDevice), flags, 0);
    if (opened < 0) return opened;
    if (opened == target) return 0;
    long placed = Kernel(SYS_dup2, opened, target);
    Kernel(SYS_close, opened);
    return placed < 0 ? placed : 0;
  }
  // Already in place: it only has to outlive the program's start.
  if (fd == target) return Kernel(SYS_fcntl, fd, F_SETFD, 0);
  long placed = Kernel(SYS_dup2, fd, target);
  return placed < 0 ? placed : 0;
}

// Runs in the child, on the Child's own stack, while the caller goes on: reads the plan, calls only the
// kernel, and never returns on success.
[[gnu::no_sanitize_address, gnu::no_sanitize_undefined]] int RunInChild(void* arg) {
  Child::Plan* plan = static_cast<Child::Plan*>(arg);
  long failed = PlaceStream(plan->input, 0, O_RDONLY);
  if (failed == 0) failed = PlaceStream(plan->output, 1, O_WRONLY);
  if (failed == 0) failed = PlaceStream(-1, 2, O_WRONLY);
  if (failed != 0) {
    plan->failure = static_cast<int>(-failed);
    Kernel(SYS_exit_group, kCannotRun);
  }
  KernelSigaction reset = {};  // SIG_DFL
  for (int sig : kChangedSignals) Kernel(SYS_rt_sigaction, sig, reinterpret_cast<long>(&reset), 0, sizeof reset.mask);
  unsigned long none = 0;
  Kernel(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);

  // The search path's rules: a denied entry is remembered and the search goes on past entries that
  // are missing or not directories; any other failure ends it.
  long failure = -ENOENT;
  bool denied = false;
  for (size_t i = 0; i < plan->pathCount; ++i) {
    failure = Kernel(SYS_execve, reinterpret_cast<long>(plan->pathList[i]), reinterpret_cast<long>(plan->argList),
                     reinterpret_cast<long>(plan->envList));
    if (failure == -EACCES) {
      denied = true;
    } else if (failure != -ENOENT && failure != -ENOTDIR && failure != -ESTALE && failure != -ENODEV &&
               failure != -ETIMEDOUT) {
      break;
    }
  }
  if (denied && (failure == -ENOENT || failure == -ENOTDIR || failure == -ESTALE || failure == -ENODEV ||
                 failure == -ETIMEDOUT)) {
    failure = -EACCES;
  }
  plan->failure = static_cast<int>(-failure);
  Kernel(SYS_exit_group, kCannotRun);
  return kCannotRun;
}

#else

constexpr bool kSharedMemoryStart = false;
int RunInChild(void*) { return kCannotRun; }

#endif

}  // namespace

Child::~Child() {
  ProgramResult ignored;
  Wait(&ignored);
}

int Child::Start(const ProgramCall& call, int input, int output) {
  plan_.argv.clear();
  plan_.argv.push_back(const_cast<char*>(call.program.c_str()));
  for (const std::string& arg : call.args) plan_.argv.push_back(const_cast<char*>(arg.c_str()));
  plan_.argv.push_back(nullptr);

  if (way_ == StartWay::kSharedMemory && kSharedMemoryStart) {
    plan_.candidates = SearchCandidates(call.program);
    plan_.paths.clear();
    for (const std::string& path : plan_.candidates) plan_.paths.push_back(path.c_str());
    plan_.pathList = plan_.paths.data();
    plan_.pathCount = plan_.paths.size();
    plan_.argList = plan_.argv.data();
    plan_.envList = environ;
    plan_.input = input;
    plan_.output = output;
    plan_.failure = 0;
    pid_t pid = ::clone(RunInChild, stack_ + sizeof stack_, CLONE_VM | SIGCHLD, &plan_);
    if (pid > 0) {
      pid_ = pid;
      return 0;
    }
    // Refused where such children are not supported or not allowed (under an emulator or a system-call
    // filter, say): the usual way.
    if (errno != EINVAL && errno != ENOSYS && errno != EPERM) return errno;
  }
  SpawnSettings settings(input, output);
  pid_t pid;
  int err = ::posix_spawnp(&pid, call.program.c_str(), settings.actions(), settings.attr(), plan_.argv.data(), environ);
  if (err == 0) pid_ = pid;
  return err;
}

void Child::Wait(ProgramResult* result) {
  if (pid_ < 0) return;
  int status = 0;
  pid_t ended;
  while ((ended = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // A failed wait leaves the result as it is.
  if (ended < 0) return;
  if (plan_.failure != 0) {
    result->started = false;
    result->error = SystemReason(plan_.failure);
  } else if (WIFSIGNALED(status)) {
    result->signaled = true;
    result->signal = WTERMSIG(status);
  } else {
    result->exitStatus = WEXITSTATUS(status);
  }
}

}  // namespace dorvane
