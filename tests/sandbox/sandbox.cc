#include "tests/sandbox/sandbox.h"

#include <crypt.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace dorvane {
namespace {

constexpr const char* kAgent = DORVANE_AGENT;         // the agent binary under test
constexpr const char* kGuestScript = DORVANE_GUEST;   // tests/sandbox/guest
constexpr const char* kGuestDirs[] = {"etc", "opt", "mnt", "run", "tmp", "root", "var/lib"};
constexpr const char* kAgentInGuest = "/opt/dorvane/dorvane";
constexpr const char* kGuestPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr auto kPoll = std::chrono::milliseconds(100);

// The agent under test: the one built with the tests, or the build named by DORVANE_SANDBOX_AGENT (one
// for another processor, say).
std::string AgentUnderTest() {
  const char* agent = std::getenv("DORVANE_SANDBOX_AGENT");
  return agent && *agent ? agent : kAgent;
}

// The guest's command that starts the agent: through the program named by DORVANE_SANDBOX_EMULATOR,
// when set, such as a user-mode emulator for an agent built for another processor.
std::vector<std::string> AgentCommand(const std::string& dir) {
  std::vector<std::string> argv = {kGuestScript, "run", dir};
  if (const char* emulator = std::getenv("DORVANE_SANDBOX_EMULATOR"); emulator && *emulator) {
    argv.push_back(emulator);
  }
  argv.push_back(kAgentInGuest);
  return argv;
}

bool ReadWhole(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *content = buffer.str();
  return true;
}

bool WriteWhole(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out.flush());
}

void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

// Starts `argv` with its standard streams on the given files (empty: the null device). The child dies
// with the calling thread, so a test that dies takes its guests with it.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(126);  // the parent is already gone
  auto attach = [](int fd, const std::string& path, int flags) {
    int opened = ::open(path.empty() ? "/dev/null" : path.c_str(), flags | O_CLOEXEC, 0600);
    if (opened < 0 || ::dup2(opened, fd) < 0) ::_exit(126);
  };
  attach(0, "", O_RDONLY);
  attach(1, out, O_WRONLY | O_CREAT | O_TRUNC);
  if (!err.empty() && err == out) {
    if (::dup2(1, 2) < 0) ::_exit(126);  // one file, one offset: neither stream overwrites the other
  } else {
    attach(2, err, O_WRONLY | O_CREAT | O_TRUNC);
  }
  // The test may have blocked signals; the guest's programs must start as a service would.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// The exit status as a shell gives it: 128 + the signal for a process that a signal ended.
int StatusOf(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

// Waits for `pid` up to `timeout`; -1 (and the process killed) when it did not end in time.
int WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int wstatus = 0;
    pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) return StatusOf(wstatus);
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs a helper to its end; its standard error comes back in `errors`.
int RunTool(const std::vector<std::string>& argv, const std::string& scratch, std::string* errors,
            std::string* output = nullptr, std::chrono::seconds timeout = std::chrono::seconds(30)) {
  std::string out = scratch + "/tool.out", err = scratch + "/tool.err";
  pid_t pid = Spawn(argv, out, err);
  if (pid < 0) return -1;
  int status = WaitForExit(pid, timeout);
  if (!ReadWhole(err, errors)) errors->clear();
  if (output && !ReadWhole(out, output)) output->clear();
  ::unlink(out.c_str());
  ::unlink(err.c_str());
  return status;
}

std::string Unescape(std::string_view field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      text += field[i];
      continue;
    }
    char c = field[++i];
    text += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return text;
}

bool IsGuestDir(const std::string& path) {
  for (const char* d : kGuestDirs) {
    std::string top = std::string("/") + d;
    if (path == top || path.compare(0, top.size() + 1, top + "/") == 0) return true;
  }
  return false;
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  // Keeps going after a failure: whatever can be removed goes.
  if (type == FTW_DP) {
    ::rmdir(path);
  } else {
    ::unlink(path);
  }
  return 0;
}

// Removes the folder `top`, without ever crossing into another file system, should anything be mounted
// below it.
void RemoveTree(const std::string& top) { ::nftw(top.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT); }

// A process that removes `top` once the test process has gone, however it went: the end of the pipe it
// waits on closes with the test process. Gives the write end of that pipe, or -1.
int StartReaper(const std::string& top, pid_t* reaper) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // Out of the test's process group and deaf to the signals that end it, so it outlives it. Every
    // other descriptor goes, so that other guests' pipes close when their owners do.
    ::setsid();
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != fds[0]) ::close(fd);
    }
    char c;
    while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    RemoveTree(top);
    ::_exit(0);
  }
  ::close(fds[0]);
  *reaper = pid;
  return fds[1];
}

void SnapshotInto(const std::string& host, const std::string& guest,
                  std::vector<std::pair<std::string, std::string>>* entries) {
  DIR* d = ::opendir(host.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string h = host + "/" + name, g = guest + "/" + name;
    struct stat st;
    if (::lstat(h.c_str(), &st) != 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o ", st.st_mode & 07777);
    if (S_ISDIR(st.st_mode)) {
      SnapshotInto(h, g, entries);
    } else if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      ssize_t n = ::readlink(h.c_str(), target, sizeof target);
      entries->emplace_back(g, "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0));
    } else {
      std::string content;
      if (!ReadWhole(h, &content)) content = "(unreadable)";
      entries->emplace_back(g, mode + content);
    }
  }
}

// What /proc/PID/stat tells of a process.
struct ProcessStat {
  std::string name;
  char state = 0;
  pid_t parent = 0;
};

// Nothing when the process is gone.
std::optional<ProcessStat> StatOf(pid_t pid) {
  std::string stat;
  if (!ReadWhole("/proc/" + std::to_string(pid) + "/stat", &stat)) return std::nullopt;
  // The name is in parentheses and may itself hold any character, a ')' too.
  size_t open = stat.find('('), close = stat.rfind(')');
  ProcessStat process;
  int parent = 0;
  if (open == std::string::npos || close == std::string::npos || close < open ||
      std::sscanf(stat.c_str() + close + 1, " %c %d", &process.state, &parent) != 2) {
    return std::nullopt;
  }
  process.name = stat.substr(open + 1, close - open - 1);
  process.parent = parent;
  return process;
}

// The first child of `parent` found whose name is `name` (any name when empty); 0 when none.
pid_t ChildOf(pid_t parent, const std::string& name = "") {
  for (const auto& [pid, comm] : ChildrenOf(parent)) {
    if (name.empty() || comm == name) return pid;
  }
  return 0;
}

}  // namespace

pid_t ParentOf(pid_t pid) {
  std::optional<ProcessStat> process = StatOf(pid);
  return process ? process->parent : 0;
}

std::vector<std::pair<pid_t, std::string>> ChildrenOf(pid_t parent) {
  std::vector<std::pair<pid_t, std::string>> children;
  DIR* proc = ::opendir("/proc");
  if (!proc) return children;
  while (struct dirent* e = ::readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::optional<ProcessStat> process = StatOf(pid);
    if (process && process->parent == parent) children.emplace_back(pid, process->name);
  }
  ::closedir(proc);
  return children;
}

std::string RootPasswordHash(const std::optional<std::string>& shadow) {
  std::istringstream lines(shadow.value_or(""));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("root:", 0) != 0) continue;
    size_t end = line.find(':', 5);
    return line.substr(5, end == std::string::npos ? std::string::npos : end - 5);
  }
  return "";
}

bool PasswordHashMatches(const std::string& hash, const std::string& password) {
  if (hash.empty() || hash[0] != '$') return false;
  struct crypt_data data = {};
  const char* again = crypt_r(password.c_str(), hash.c_str(), &data);
  return again != nullptr && hash == again;
}

std::string GuestCall::Text() const {
  std::string text;
  for (const std::string& a : argv) {
    if (!text.empty()) text += ' ';
    text += a;
  }
  return text;
}

std::string SandboxGuest::Unavailable() {
  static const std::string reason = [] {
    if (::geteuid() != 0) return std::string("sandbox guests need root");
    if (::access(AgentUnderTest().c_str(), X_OK) != 0) return "no agent binary at " + AgentUnderTest();
    char scratch[] = "/tmp/dorvane-probe.XXXXXX";
    if (!::mkdtemp(scratch)) return std::string("no temporary folder");
    std::string errors;
    int unshare = RunTool({"/usr/bin/unshare", "--mount", "--uts", "--net", "--pid", "--fork", "--kill-child",
                           "--mount-proc", "--propagation", "private", "/bin/true"},
                          scratch, &errors);
    int mke2fs = RunTool({"/bin/sh", "-c", "command -v mke2fs"}, scratch, &errors);
    ::rmdir(scratch);
    if (unshare != 0) return "no mount, UTS, network and process namespaces here: " + errors;
    if (mke2fs != 0) return std::string("no mke2fs for building media");
    return std::string();
  }();
  return reason;
}

SandboxGuest::SandboxGuest() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dorvane-guest.XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    ADD_FAILURE() << "no temporary folder: " << std::strerror(errno);
    return;
  }
  dir_ = pattern;
  reaperPipe_ = StartReaper(dir_, &reaper_);
  std::string errors;
  if (RunTool({kGuestScript, "prepare", dir_ + "/guest"}, dir_, &errors) != 0) {
    ADD_FAILURE() << "the guest could not be prepared: " << errors;
  }
  dir_ += "/guest";
  std::string agent;
  if (!ReadWhole(AgentUnderTest(), &agent) || !WriteWhole(HostPath(kAgentInGuest), agent) ||
      ::chmod(HostPath(kAgentInGuest).c_str(), 0755) != 0) {
    ADD_FAILURE() << "the agent could not be copied into the guest";
  }
}

SandboxGuest::~SandboxGuest() {
  Kill();
  if (dir_.empty()) return;
  RemoveTree(dir_.substr(0, dir_.rfind('/')));
  if (reaperPipe_ >= 0) {
    ::close(reaperPipe_);
    ::waitpid(reaper_, nullptr, 0);
  }
}

pid_t SandboxGuest::GuestInit() {
  if (serving_ <= 0) return 0;
  // The guest's first process is the only child of the process that made the namespaces.
  return ChildOf(serving_);
}

pid_t SandboxGuest::AgentProcess() {
  pid_t init = IsServing() ? GuestInit() : 0;
  return init > 0 ? ChildOf(init, "dorvane") : 0;
}

std::string SandboxGuest::CallEnvironments() const {
  std::string environments;
  if (!ReadWhole(Harness("environments"), &environments)) environments.clear();
  return environments;
}


void SandboxGuest::Kill() {
  if (serving_ <= 0 || servingEnded_) return;
  pid_t init = GuestInit();
  ::kill(serving_, SIGKILL);  // its first process gets SIGKILL too, and with it every process in the guest
  if (init > 0) ::kill(init, SIGKILL);
  int wstatus = 0;
  ::waitpid(serving_, &wstatus, 0);
  servingEnded_ = true;
  servingStatus_ = -1;
  // The guest's mounts and loop devices go when its last process has gone.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (init > 0 && std::chrono::steady_clock::now() < deadline) {
    std::optional<ProcessStat> process = StatOf(init);
    if (!process || process->state == 'Z') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string SandboxGuest::HostPath(const std::string& path) const {
  if (IsGuestDir(path)) return dir_ + "/root" + path;
  // Laid over this machine's directory, found by its real path (/sbin may lead to /usr/sbin).
  size_t slash = path.rfind('/');
  std::string parent = path.substr(0, slash);
  char resolved[PATH_MAX];
  if (::realpath(parent.empty() ? "/" : parent.c_str(), resolved) != nullptr) parent = resolved;
  if (parent == "/") parent.clear();
  return dir_ + "/overlay" + parent + path.substr(slash);
}

void SandboxGuest::WriteFile(const std::string& path, const std::string& content, unsigned mode) {
  std::string host = HostPath(path);
  MakeParents(host);
  if (!WriteWhole(host, content) || ::chmod(host.c_str(), mode) != 0) {
    ADD_FAILURE() << "cannot write the guest's " << path;
  }
}

void SandboxGuest::MakeDirectory(const std::string& path) {
  std::string host = HostPath(path);
  MakeParents(host + "/");
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ADD_FAILURE() << "cannot make the guest's " << path;
}

void SandboxGuest::MakeLink(const std::string& target, const std::string& path) {
  std::string host = HostPath(path);
  MakeParents(host);
  ::unlink(host.c_str());
  if (::symlink(target.c_str(), host.c_str()) != 0) {
    ADD_FAILURE() << "cannot link the guest's " << path << ": " << std::strerror(errno);
  }
}

std::optional<std::string> SandboxGuest::ReadFile(const std::string& path) const {
  std::string content;
  if (!ReadWhole(HostPath(path), &content)) return std::nullopt;
  return content;
}

std::optional<unsigned> SandboxGuest::FileMode(const std::string& path) const {
  struct stat st;
  if (::lstat(HostPath(path).c_str(), &st) != 0) return std::nullopt;
  return st.st_mode & 07777;
}

std::vector<std::pair<std::string, std::string>> SandboxGuest::Snapshot(const std::string& path) const {
  std::vector<std::pair<std::string, std::string>> entries;
  SnapshotInto(HostPath(path), path, &entries);
  return entries;
}

void SandboxGuest::SetMedium(const std::string& syscfg, const std::string& drive) {
  std::string file = dir_ + "/../syscfg";
  std::string errors;
  if (!WriteWhole(file, syscfg) || RunTool({kGuestScript, "medium", dir_, drive, file}, dir_ + "/..", &errors) != 0) {
    ADD_FAILURE() << "cannot make a medium in " << drive << ": " << errors;
  }
  ::unlink(file.c_str());
}

void SandboxGuest::SetEmptyDrive(const std::string& drive) {
  std::string errors;
  if (RunTool({kGuestScript, "empty-drive", dir_, drive}, dir_ + "/..", &errors) != 0) {
    ADD_FAILURE() << "cannot make an empty drive " << drive << ": " << errors;
  }
}

void SandboxGuest::WriteHarnessFile(const std::string& name, const std::string& content) {
  if (!WriteWhole(Harness(name), content)) ADD_FAILURE() << "cannot write the harness file " << name;
}

void SandboxGuest::RemoveDrive(const std::string& drive) { ::unlink(Harness("media/" + drive).c_str()); }

void SandboxGuest::AddLink(const std::string& name, const std::string& mac) {
  std::ofstream links(Harness("links"), std::ios::app);
  links << name << ' ' << mac << '\n';
  if (!links.flush()) ADD_FAILURE() << "cannot add the link " << name;
}

void SandboxGuest::SetInitialHostName(const std::string& name) {
  if (!WriteWhole(Harness("hostname"), name + "\n")) ADD_FAILURE() << "cannot set the host name";
}

bool SandboxGuest::CopyStandIn(const std::string& name) const {
  std::string script;
  // Every stand-in is the same script, which learns from its own name whom it plays.
  return ReadWhole(Harness("bin/eject"), &script) && WriteWhole(Harness("bin/" + name), script) &&
         ::chmod(Harness("bin/" + name).c_str(), 0755) == 0;
}

void SandboxGuest::AddStandIn(const std::string& name, int status, const std::string& output) {
  if (!CopyStandIn(name) || !WriteWhole(Harness("status/" + name), std::to_string(status) + "\n") ||
      !WriteWhole(Harness("output/" + name), output)) {
    ADD_FAILURE() << "cannot make a stand-in for " << name;
  }
}

void SandboxGuest::RemoveStandIn(const std::string& name) {
  ::unlink(Harness("bin/" + name).c_str());
  ::unlink(Harness("status/" + name).c_str());
  ::unlink(Harness("output/" + name).c_str());
}

void SandboxGuest::RecordThenRun(const std::string& name) {
  if (!CopyStandIn(name)) ADD_FAILURE() << "cannot make a stand-in for " << name;
  // A stand-in with a status or an output of its own would not run the program.
  ::unlink(Harness("status/" + name).c_str());
  ::unlink(Harness("output/" + name).c_str());
  std::string real;
  // One line of names that the stand-ins look up; this one joins them.
  if (!ReadWhole(Harness("real"), &real) || real.empty() || real.back() != '\n' ||
      !WriteWhole(Harness("real"), real.substr(0, real.size() - 1) + " " + name + "\n")) {
    ADD_FAILURE() << "cannot make " << name << " run for real";
  }
}

void SandboxGuest::RemoveProgram(const std::string& name) {
  RemoveStandIn(name);
  std::istringstream dirs(kGuestPath);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string program = dir + "/" + name;
    struct stat st;
    if (::lstat(program.c_str(), &st) != 0) continue;
    // A whiteout, a character device 0/0 in the layer above, hides the file in the overlay.
    std::string host = HostPath(program);
    MakeParents(host);
    if (::mknod(host.c_str(), S_IFCHR | 0600, ::makedev(0, 0)) != 0 && errno != EEXIST) {
      ADD_FAILURE() << "cannot hide " << program << ": " << std::strerror(errno);
    }
  }
}

void SandboxGuest::SetInitName(const std::string& name) {
  if (!WriteWhole(Harness("init-name"), name)) ADD_FAILURE() << "cannot name process 1";
}

void SandboxGuest::UnmountProc() {
  if (!WriteWhole(Harness("no-proc"), "")) ADD_FAILURE() << "cannot take /proc away";
}

void SandboxGuest::StartAgentAs(const std::string& name) {
  if (!WriteWhole(Harness("argv0"), name)) ADD_FAILURE() << "cannot name the agent's first argument";
}

void SandboxGuest::MakeReadOnly(const std::string& path) {
  std::ofstream(Harness("read-only"), std::ios::app) << path << "\n";
}

void SandboxGuest::UseGuestProgram(const std::string& name, const std::string& program) {
  std::string link = Harness("first/" + name);
  ::unlink(link.c_str());
  if (::symlink(program.c_str(), link.c_str()) != 0) {
    ADD_FAILURE() << "cannot make " << program << " the guest's " << name << ": " << std::strerror(errno);
  }
}

void SandboxGuest::StartServing() {
  if (serving_ > 0 && !servingEnded_) {
    ADD_FAILURE() << "the guest already serves";
    return;
  }
  ::unlink(Harness("started").c_str());
  serving_ = Spawn(AgentCommand(dir_), Harness("serving.out"), Harness("serving.out"));
  servingEnded_ = false;
  servingStatus_ = -1;
  if (serving_ < 0) {
    ADD_FAILURE() << "cannot start the guest: " << std::strerror(errno);
    serving_ = 0;
    return;
  }
  // Ready once the guest's first process has started the agent, and the agent has taken its signals.
  // The limits only bound how long a guest that never starts takes to fail: on a loaded machine (tests
  // side by side with a build on two cores) a start took more than ten seconds.
  std::string pid;
  if (!WaitFor([&] { return ReadWhole(Harness("started"), &pid) && !pid.empty(); }, std::chrono::seconds(60))) {
    ADD_FAILURE() << "the guest did not start: " << ServingOutput();
    return;
  }
  pid.erase(pid.find_last_not_of('\n') + 1);
  // The agent blocks SIGTERM and SIGINT before it starts its worker; a second thread shows both done.
  WaitFor(
      [&] {
        GuestRun r = Exec({"/bin/sh", "-c", "grep '^Threads:' /proc/" + pid + "/status"});
        int threads = 0;
        std::sscanf(r.output.c_str(), "Threads: %d", &threads);
        return threads >= 2;
      },
      std::chrono::seconds(30));
}

bool SandboxGuest::IsServing() {
  if (serving_ <= 0 || servingEnded_) return false;
  int wstatus = 0;
  if (::waitpid(serving_, &wstatus, WNOHANG) == serving_) {
    servingEnded_ = true;
    servingStatus_ = StatusOf(wstatus);
    return false;
  }
  return true;
}

int SandboxGuest::StopServing(int signal, std::chrono::seconds timeout) {
  if (!IsServing()) return servingStatus_;
  pid_t init = GuestInit();
  if (init <= 0) {
    ADD_FAILURE() << "the guest's first process is not to be found";
    Kill();
    return -1;
  }
  ::kill(init, signal);  // passed on to the agent
  int status = WaitForExit(serving_, timeout);
  servingEnded_ = true;
  servingStatus_ = status;
  return status;
}

std::string SandboxGuest::ServingOutput() const {
  std::string output;
  if (!ReadWhole(Harness("serving.out"), &output)) output.clear();
  return output;
}

GuestRun SandboxGuest::Run(const std::vector<std::string>& args, std::chrono::seconds timeout) {
  std::vector<std::string> argv = AgentCommand(dir_);
  argv.insert(argv.end(), args.begin(), args.end());
  GuestRun run;
  run.status = RunTool(argv, dir_ + "/..", &run.errors, &run.output, timeout);
  return run;
}

GuestRun SandboxGuest::Exec(const std::vector<std::string>& argv, std::chrono::seconds timeout) {
  GuestRun run;
  pid_t init = IsServing() ? GuestInit() : 0;
  if (init <= 0) {
    ADD_FAILURE() << "Exec needs a serving guest";
    return run;
  }
  std::vector<std::string> full = {"/usr/bin/nsenter", "-t", std::to_string(init), "-m", "-u", "-n", "-p",
                                   "-r", "-w", "/usr/bin/env", "-i", std::string("PATH=") + kGuestPath};
  full.insert(full.end(), argv.begin(), argv.end());
  run.status = RunTool(full, dir_ + "/..", &run.errors, &run.output, timeout);
  return run;
}

bool SandboxGuest::WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (serving_ > 0 && !IsServing()) return done();
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

bool SandboxGuest::WaitForCall(const std::string& text, std::chrono::seconds timeout) {
  return WaitFor(
      [&] {
        std::vector<std::string> texts = CallTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
      },
      timeout);
}

std::vector<GuestCall> SandboxGuest::Calls() const {
  std::string log;
  std::vector<GuestCall> calls;
  if (!ReadWhole(Harness("calls"), &log)) return calls;
  log.erase(log.rfind('\n') + 1);  // a line still being written is not a call yet
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      fields.push_back(Unescape(std::string_view(line).substr(start, tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 2 || fields[0].empty() || fields[0][0] != '=') {
      ADD_FAILURE() << "a call log line of unknown form: " << line;
      continue;
    }
    GuestCall call;
    call.input = fields[0].substr(1);
    call.argv.assign(fields.begin() + 1, fields.end());
    calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<std::string> SandboxGuest::CallTexts() const {
  std::vector<std::string> texts;
  for (const GuestCall& call : Calls()) texts.push_back(call.Text());
  return texts;
}

std::string SandboxGuest::HostName() {
  std::string name;
  if (IsServing()) {
    name = Exec({"uname", "-n"}).output;
  } else if (!ReadWhole(Harness("hostname.after"), &name)) {
    ADD_FAILURE() << "the guest has not run yet";
  }
  name.erase(name.find_last_not_of('\n') + 1);
  return name;
}

}  // namespace dorvane
