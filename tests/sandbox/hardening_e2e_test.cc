// The agent on a guest nobody watches: hostile media, kills at any point of a pass (on x86-64), and
// the secrets of a record.
#include <dirent.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "linux/provisioning/base64.h"
#include "tests/sandbox/sandbox.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

using std::chrono::seconds;

constexpr const char* kSyscfg = "/mnt/cdrom/syscfg";
constexpr const char* kMac = "02:00:00:00:00:01";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's shadow memory is no measure of the agent's own
#else
constexpr bool kSanitized = false;
#endif

// Peak resident memory of a process in KiB, from its status file; -1 when it is gone.
long PeakResidentKib(pid_t pid) {
  std::istringstream lines(HostFileText("/proc/" + std::to_string(pid) + "/status").value_or(""));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// CPU time of a process in nanoseconds, over all its threads, children not counted.
long long CpuNanoseconds(pid_t pid) {
  long long total = 0;
  std::string task = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = ::opendir(task.c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      long long ns = 0;
      std::istringstream(HostFileText(task + "/" + e->d_name + "/schedstat").value_or("")) >> ns;
      total += ns;
    }
    ::closedir(d);
  }
  return total;
}

using Snapshot = std::vector<std::pair<std::string, std::string>>;

// Every file of the guest's own directories, with its mode.
Snapshot GuestState(const SandboxGuest& guest) {
  Snapshot state;
  for (const char* dir : {"/etc", "/opt", "/tmp", "/root", "/run", "/mnt"}) {
    Snapshot part = guest.Snapshot(dir);
    state.insert(state.end(), part.begin(), part.end());
  }
  return state;
}

// --- Hostile media ------------------------------------------------------------------------------

// Whatever the drive holds, the agent stays small and quiet and keeps looking: a FIFO where the
// record should be, a link to an endless device, a 100 MB file, a directory, a medium with a known
// record that no eject program takes out. Once a good record is in place it is applied (the stuck
// drive instead keeps being looked at, every 10 s and no faster).
TEST(HostileMediaE2eTest, AgentKeepsServingSmallAndQuiet) {
  SKIP_WITHOUT_SANDBOX();
  constexpr seconds kWindow(20);
  constexpr long kMaxPeakKib = 8 * 1024;
  struct Case {
    const char* name;
    std::function<void(SandboxGuest&)> medium;
  } cases[] = {
      {"a FIFO", [](SandboxGuest& g) { ASSERT_EQ(::mkfifo(g.HostPath(kSyscfg).c_str(), 0644), 0); }},
      {"a link to /dev/zero", [](SandboxGuest& g) { ASSERT_EQ(::symlink("/dev/zero", g.HostPath(kSyscfg).c_str()), 0); }},
      {"a 100 MB file",
       [](SandboxGuest& g) {
         g.WriteFile(kSyscfg, "");
         ASSERT_EQ(::truncate(g.HostPath(kSyscfg).c_str(), 100 << 20), 0);
       }},
      {"a directory", [](SandboxGuest& g) { ASSERT_EQ(::mkdir(g.HostPath(kSyscfg).c_str(), 0755), 0); }},
      {"a known record that stays in the drive", nullptr},
  };
  const std::string known = EncodeBase64(R"({"Token":"t-known"})");
  std::vector<std::unique_ptr<SandboxGuest>> guests;
  std::vector<std::chrono::steady_clock::time_point> startedAt;
  for (Case& c : cases) {
    auto guest = std::make_unique<SandboxGuest>();
    guest->SetMedium(known);
    if (c.medium) {
      guest->MakeDirectory("/mnt/cdrom");
      ASSERT_NO_FATAL_FAILURE(c.medium(*guest));
    } else {
      guest->WriteFile("/opt/dorvane/log.log", "t-known");
      guest->AddStandIn("eject", 127);  // as bash reports a program that is not there
    }
    guest->StartServing();
    startedAt.push_back(std::chrono::steady_clock::now());
    guests.push_back(std::move(guest));
  }
  auto started = std::chrono::steady_clock::now();
  std::vector<long long> cpuBefore;
  for (auto& guest : guests) cpuBefore.push_back(CpuNanoseconds(guest->AgentProcess()));
  std::this_thread::sleep_for(kWindow);
  double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  for (size_t i = 0; i < guests.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    SandboxGuest& guest = *guests[i];
    pid_t agent = guest.AgentProcess();
    ASSERT_GT(agent, 0) << "the agent is gone: " << guest.ServingOutput();
    long peak = PeakResidentKib(agent);
    double cpu = static_cast<double>(CpuNanoseconds(agent) - cpuBefore[i]) / 1e9 / window;
    std::printf("%-40s peak resident %ld KiB, CPU %.4f %% over %.0f s\n", cases[i].name, peak, cpu * 100, window);
    if (!kSanitized) {
      EXPECT_LE(peak, kMaxPeakKib);
    }
    EXPECT_LT(cpu, 0.01);
    if (!cases[i].medium) {
      // Looked at again and again, but once in 10 s at most: one eject pair per look.
      auto ejects = [&] {
        std::vector<std::string> texts = guest.CallTexts();
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), "eject"));
      };
      EXPECT_TRUE(guest.WaitFor([&] { return ejects() >= 3; }, seconds(30)));
      double serving = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt[i]).count();
      EXPECT_LE(ejects(), static_cast<size_t>(serving / 10) + 1) << serving << " s";
      continue;
    }
    // The next look still happens: a good record put in place is applied.
    std::string path = guest.HostPath(kSyscfg);
    if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
    guest.WriteFile(kSyscfg, EncodeBase64(R"({"Token":"t-good"})"));
  }
  for (size_t i = 0; i + 1 < guests.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(guests[i]->WaitForCall("eject -t", seconds(30)));
    EXPECT_EQ(guests[i]->ReadFile("/opt/dorvane/log.log"), "t-good");
    EXPECT_EQ(guests[i]->StopServing(SIGTERM), 0);
  }
}

// --- Secrets ------------------------------------------------------------------------------------

// The record's password reaches chpasswd's standard input and nothing else: no program's arguments
// or environment, not the agent's output, no file of the guest (the shadow file holds only its
// hash). The disk script is never open to others: an older one is closed before it is rewritten,
// and the agent itself gives it mode 0700 (chmod here only records).
TEST(SecretsE2eTest, PasswordGoesOnlyToChpasswd) {
  SKIP_WITHOUT_SANDBOX();
  const std::string password = "Zq7-unique-Secret-81";
  SandboxGuest guest;
  guest.WriteEtc("os-release", "ID=debian\nVERSION_ID=\"10\"\n");
  guest.WriteEtc("network/interfaces", "auto lo\niface lo inet loopback\n");
  guest.AddLink("eth0", kMac);
  guest.AddStandIn("chmod");
  guest.WriteFile("/opt/dorvane/diskpart.sh", "#!/bin/sh\necho an older script, open to all\n", 0644);
  guest.SetMedium(EncodeBase64(std::string(R"({"Token":"t-s","Mac":")") + kMac +
                               R"(","Ip":"192.0.2.10","NetMask":"255.255.255.0","Username":"admin","Passwd":")" +
                               password + R"(","HostName":"db02","IsMount":1,)"
                               R"("DiskPartStr":"#!/bin/sh\necho disk > /tmp/disk-ran\n","DiskPartCmd":"touch /tmp/cmd-ran"})"));
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, guest.HostPath("/opt/dorvane").c_str(), IN_ATTRIB | IN_MODIFY | IN_CREATE), 0);
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());

  std::vector<GuestCall> calls = guest.Calls();
  bool chpasswd = false;
  for (const GuestCall& call : calls) {
    SCOPED_TRACE(call.Text());
    EXPECT_EQ(call.Text().find(password), std::string::npos);
    if (call.argv[0] == "chpasswd") {
      chpasswd = true;
      EXPECT_EQ(call.input, "root:" + password + "\n");
    } else {
      EXPECT_EQ(call.input.find(password), std::string::npos);
    }
  }
  EXPECT_TRUE(chpasswd) << ::testing::PrintToString(guest.CallTexts());
  EXPECT_EQ(guest.CallEnvironments().find(password), std::string::npos);
  EXPECT_FALSE(guest.CallEnvironments().empty());
  pid_t agent = guest.AgentProcess();
  ASSERT_GT(agent, 0);
  EXPECT_EQ(HostFileText("/proc/" + std::to_string(agent) + "/environ").value_or("").find(password), std::string::npos);
  EXPECT_EQ(guest.ServingOutput(), "");
  for (const auto& [path, content] : GuestState(guest)) {
    EXPECT_EQ(content.find(password), std::string::npos) << path;
  }
  EXPECT_TRUE(PasswordHashMatches(RootPasswordHash(guest.ReadFile("/etc/shadow")), password));

  EXPECT_EQ(guest.ReadFile("/tmp/disk-ran"), "disk\n");
  EXPECT_EQ(guest.FileMode("/opt/dorvane/diskpart.sh"), 0700u);
  // The older script's mode changed before its text did.
  std::vector<uint32_t> events;
  char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<struct inotify_event*>(at);
      if (event->len && std::string(event->name) == "diskpart.sh") events.push_back(event->mask & (IN_ATTRIB | IN_MODIFY));
      at += sizeof(struct inotify_event) + event->len;
    }
  }
  ::close(watch);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), static_cast<uint32_t>(IN_ATTRIB));
  EXPECT_EQ(guest.StopServing(SIGTERM), 0);
}

// --- Kills ---------------------------------------------------------------------------------------

// The kills follow the agent's worker through x86-64's registers and system-call numbers.
#if defined(__x86_64__)

constexpr const char* kHostsBefore = "127.0.0.1\tlocalhost\n127.0.1.1\tweb01.lan web01\n";
constexpr const char* kHostsAfter = "127.0.0.1\tlocalhost\n127.0.1.1\tdb02.lan db02\n";

constexpr long kStartPause = 2;
constexpr long kRestPause = 20;
constexpr long kKnownPause = 10;
const std::string kKillRecord =
    std::string(R"({"Token":"t-kill","Mac":")") + kMac +
    R"(","Ip":"192.0.2.10","NetMask":"255.255.255.0","Gateway":"192.0.2.1","Dns1":"192.0.2.53",)"
    R"("Username":"admin","Passwd":"kill-pass-1","HostName":"db02","IsMount":1,)"
    R"("DiskPartStr":"#!/bin/sh\necho ran > /tmp/disk-ran\n","DiskPartCmd":"touch /tmp/cmd-ran"})";

// The worker thread of the agent: its task that is not the main one; 0 when there is none.
pid_t WorkerThread(pid_t agent) {
  std::string task = "/proc/" + std::to_string(agent) + "/task";
  pid_t worker = 0;
  if (DIR* d = ::opendir(task.c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
      if (tid > 0 && tid != agent) worker = tid;
    }
    ::closedir(d);
  }
  return worker;
}

// Follows the agent's worker thread from one system call to the next, as a debugger does, and can
// cut its sleeps to nothing so that a pass runs in a moment.
class WorkerTracer {
 public:
  enum class Stop { kCall, kSleep, kGone };

  ~WorkerTracer() { Detach(); }

  bool Attach(pid_t tid) {
    if (::ptrace(PTRACE_SEIZE, tid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) return false;
    tid_ = tid;
    if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) return false;
    int status = 0;
    return ::waitpid(tid, &status, __WALL) == tid && WIFSTOPPED(status);
  }

  // Runs the worker to the entry of its next system call. kCall: `number` is the call's; kSleep: the
  // worker is about to sleep `number` seconds (-1: the restart of a sleep the attach interrupted),
  // and the sleep is cut to nothing unless the worker is let go before the next call to Next.
  Stop Next(long* number) {
    if (sleepPending_) Skip();
    for (;;) {
      if (::ptrace(PTRACE_SYSCALL, tid_, nullptr, reinterpret_cast<void*>(static_cast<long>(signal_))) != 0) {
        return Stop::kGone;
      }
      signal_ = 0;
      int status = 0;
      if (::waitpid(tid_, &status, __WALL) != tid_ || !WIFSTOPPED(status)) {
        tid_ = 0;
        return Stop::kGone;
      }
      int sig = WSTOPSIG(status);
      if (sig != (SIGTRAP | 0x80)) {
        if ((status >> 16) == 0) signal_ = sig;  // a real signal, passed on; event stops are not
        continue;
      }
      struct __ptrace_syscall_info info;
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid_, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
        return Stop::kGone;
      }
      if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
        struct user_regs_struct regs;
        if (skipped_ && ::ptrace(PTRACE_GETREGS, tid_, nullptr, &regs) == 0) {
          regs.rax = 0;  // the skipped sleep "slept"
          ::ptrace(PTRACE_SETREGS, tid_, nullptr, &regs);
        }
        skipped_ = false;
        continue;
      }
      if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
      long nr = static_cast<long>(info.entry.nr);
      if (nr == SYS_clock_nanosleep || nr == SYS_nanosleep || nr == SYS_restart_syscall) {
        *number = -1;
        if (nr != SYS_restart_syscall) {
          unsigned long request = nr == SYS_nanosleep ? info.entry.args[0] : info.entry.args[2];
          errno = 0;
          long secs = ::ptrace(PTRACE_PEEKDATA, tid_, reinterpret_cast<void*>(request), nullptr);
          if (errno == 0) *number = secs;
        }
        sleepPending_ = true;
        return Stop::kSleep;
      }
      *number = nr;
      return Stop::kCall;
    }
  }

  // Lets the worker go on on its own, from where it stands.
  void Detach() {
    if (tid_ > 0) ::ptrace(PTRACE_DETACH, tid_, nullptr, nullptr);
    tid_ = 0;
  }

  // Waits until the traced thread has ended (after a kill).
  void WaitGone() {
    int status = 0;
    while (tid_ > 0 && ::waitpid(tid_, &status, __WALL) == tid_ && WIFSTOPPED(status)) {
      ::ptrace(PTRACE_CONT, tid_, nullptr, nullptr);
    }
    tid_ = 0;
  }

 private:
  void Skip() {
    struct user_regs_struct regs;
    if (::ptrace(PTRACE_GETREGS, tid_, nullptr, &regs) == 0) {
      regs.orig_rax = static_cast<unsigned long long>(-1);  // the kernel passes the call over
      skipped_ = ::ptrace(PTRACE_SETREGS, tid_, nullptr, &regs) == 0;
    }
    sleepPending_ = false;
  }

  pid_t tid_ = 0;
  int signal_ = 0;
  bool sleepPending_ = false;
  bool skipped_ = false;
};

// The paths whose entries differ between two states, with both sides: empty when they are equal.
std::vector<std::string> Differences(const Snapshot& actual, const Snapshot& expected) {
  std::map<std::string, std::string> a(actual.begin(), actual.end()), e(expected.begin(), expected.end());
  std::vector<std::string> differences;
  for (const auto& [path, content] : a) {
    if (!e.count(path)) differences.push_back(path + " is there: " + content);
    else if (e[path] != content) differences.push_back(path + " holds " + content + " instead of " + e[path]);
  }
  for (const auto& [path, content] : e) {
    if (!a.count(path)) differences.push_back(path + " is missing");
  }
  return differences;
}

// A Debian guest named web01 with the record's file already in the mount point, so a pass reads it
// at once; chpasswd only records, since the shadow file is its business, not the agent's. The agent
// runs as /opt/dorvane/agent under a loop that starts it again whenever it dies, as a service
// manager would, so a killed agent is restarted in the same guest.
void PrepareKillGuest(SandboxGuest& guest) {
  guest.WriteEtc("os-release", "ID=debian\nVERSION_ID=\"10\"\n");
  guest.WriteEtc("hostname", "web01\n");
  guest.WriteEtc("hosts", kHostsBefore);
  guest.WriteEtc("network/interfaces", "auto lo\niface lo inet loopback\n");
  guest.SetInitialHostName("web01");
  guest.AddLink("eth0", kMac);
  guest.AddStandIn("chpasswd");
  guest.SetMedium("");  // the drive holds a medium; the record is read from the mount point itself
  guest.WriteFile(kSyscfg, EncodeBase64(kKillRecord));
  ASSERT_EQ(::rename(guest.HostPath("/opt/dorvane/dorvane").c_str(), guest.HostPath("/opt/dorvane/agent").c_str()), 0);
  // Each start waits for the test's word, a file "go" beside the call log, so it starts on a guest
  // that is ready.
  guest.WriteFile("/opt/dorvane/dorvane",
                  "#!/bin/sh\nwhile :; do\n  until /bin/rm /dev/sandbox/go 2>/dev/null; do /bin/sleep 0.05; done\n"
                  "  /opt/dorvane/agent\ndone\n",
                  0755);
}

// The agent that the restart loop runs now, other than `previous`, once its worker thread runs.
bool NextAgent(SandboxGuest& guest, pid_t previous, pid_t* agent, pid_t* worker) {
  guest.WriteHarnessFile("go");
  pid_t loop = guest.AgentProcess();
  return loop > 0 && guest.WaitFor(
                         [&] {
                           *agent = 0;
                           for (const auto& [pid, comm] : ChildrenOf(loop)) {
                             if (comm == "agent" && pid != previous) *agent = pid;
                           }
                           *worker = *agent > 0 ? WorkerThread(*agent) : 0;
                           return *worker > 0;
                         },
                         seconds(10));
}

// Waits until what a killed agent started has ended: the guest's first process then has no children
// but the restart loop and the holders of the links.
void WaitForOrphans(SandboxGuest& guest) {
  pid_t init = ParentOf(guest.AgentProcess());
  guest.WaitFor(
      [&] {
        for (const auto& [pid, comm] : ChildrenOf(init)) {
          if (comm != "dorvane" && comm != "sleep" && comm != "unshare") return false;
        }
        return true;
      },
      seconds(10));
}

enum class PassEnd { kKilled, kRested, kKnown, kGone };

// Follows one pass of a freshly started agent: from its 2-second start pause to its closing rest,
// or to the pause after a known record; each sleep cut short. Kills the agent at the entry of call
// `killAt` (1-based) when given. Gives the calls in order; the agent is killed in every case, so the
// restart loop starts the next one.
PassEnd FollowPass(SandboxGuest& guest, pid_t* agent, std::optional<size_t> killAt, std::vector<long>* calls) {
  pid_t worker = 0;
  if (!NextAgent(guest, *agent, agent, &worker)) {
    ADD_FAILURE() << "no agent to follow";
    return PassEnd::kGone;
  }
  WorkerTracer tracer;
  if (!tracer.Attach(worker)) {
    ADD_FAILURE() << "cannot follow the agent's worker " << worker;
    return PassEnd::kGone;
  }
  bool started = false;
  PassEnd end = PassEnd::kGone;
  for (;;) {
    long nr = 0;
    WorkerTracer::Stop stop = tracer.Next(&nr);
    if (stop == WorkerTracer::Stop::kGone) break;
    if (stop == WorkerTracer::Stop::kSleep) {
      if (!started) {
        started = nr == kStartPause || nr == -1;
        continue;
      }
      if (nr == kRestPause || nr == kKnownPause) {
        end = nr == kRestPause ? PassEnd::kRested : PassEnd::kKnown;
        break;
      }
      continue;
    }
    if (!started) continue;
    calls->push_back(nr);
    if (killAt && calls->size() == *killAt) {
      end = PassEnd::kKilled;
      break;
    }
  }
  ::kill(*agent, SIGKILL);
  tracer.WaitGone();
  WaitForOrphans(guest);
  return end;
}

// Puts the guest's files back as they were in `state`.
void Restore(SandboxGuest& guest, const Snapshot& state) {
  std::map<std::string, std::string> wanted(state.begin(), state.end());
  Snapshot now = GuestState(guest);
  std::map<std::string, std::string> current(now.begin(), now.end());
  for (const auto& [path, content] : now) {
    if (!wanted.count(path)) ::unlink(guest.HostPath(path).c_str());
  }
  for (const auto& [path, content] : state) {
    if (content.rfind("-> ", 0) == 0 || current[path] == content) continue;  // links stay as they are
    guest.WriteFile(path, content.substr(5), static_cast<unsigned>(std::stoul(content.substr(0, 4), nullptr, 8)));
  }
}

bool Mutates(long nr) {
  switch (nr) {
    case SYS_write: case SYS_rename: case SYS_renameat: case SYS_renameat2: case SYS_fsync: case SYS_fchmod:
    case SYS_fchown: case SYS_unlink: case SYS_unlinkat: case SYS_chmod: case SYS_fchmodat: case SYS_ftruncate:
      return true;
    default:
      return false;
  }
}

// SIGKILL at system calls spread over a whole pass, the file writes among them: every host-name file
// is then either the old or the new one, and a restarted agent leaves the guest exactly as one pass
// that ran undisturbed, with no temporary file anywhere.
TEST(KillE2eTest, PassKilledAnywhereIsFinishedByTheNext) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  ASSERT_NO_FATAL_FAILURE(PrepareKillGuest(guest));
  Snapshot initial = GuestState(guest);
  guest.StartServing();
  pid_t agent = 0;

  std::vector<long> pass;
  ASSERT_EQ(FollowPass(guest, &agent, std::nullopt, &pass), PassEnd::kRested)
      << ::testing::PrintToString(guest.CallTexts());
  Snapshot expected = GuestState(guest);
  ASSERT_NE(expected, initial);
  EXPECT_EQ(guest.ReadFile("/etc/hosts"), kHostsAfter);
  EXPECT_EQ(guest.ReadFile("/etc/hostname"), "db02\n");
  EXPECT_EQ(guest.ReadFile("/opt/dorvane/log.log"), "t-kill");
  EXPECT_EQ(guest.HostName(), "db02");

  // Every call that writes, plus others at even steps, so the points cover the whole pass.
  std::vector<size_t> points;
  size_t step = std::max<size_t>(1, pass.size() / 15);
  for (size_t i = 1; i <= pass.size(); ++i) {
    if (Mutates(pass[i - 1]) || i % step == 0) points.push_back(i);
  }
  ASSERT_GE(points.size(), 30u) << pass.size() << " calls in a pass";

  std::map<std::string, int> outcomes;
  for (size_t point : points) {
    SCOPED_TRACE("killed at call " + std::to_string(point) + " of " + std::to_string(pass.size()) + " (" +
                 std::to_string(pass[point - 1]) + ")");
    Restore(guest, initial);
    guest.Exec({"hostname", "web01"});
    std::vector<long> calls;
    ASSERT_EQ(FollowPass(guest, &agent, point, &calls), PassEnd::kKilled);
    std::optional<std::string> hosts = guest.ReadFile("/etc/hosts"), hostname = guest.ReadFile("/etc/hostname");
    EXPECT_TRUE(hosts == kHostsBefore || hosts == kHostsAfter) << ::testing::PrintToString(hosts);
    EXPECT_TRUE(hostname == "web01\n" || hostname == "db02\n") << ::testing::PrintToString(hostname);
    ++outcomes[std::string(hosts == kHostsAfter ? "hosts new" : "hosts old") +
               (hostname == "db02\n" ? ", hostname new" : ", hostname old") +
               (guest.ReadFile("/opt/dorvane/log.log") == "t-kill" ? ", token stored" : "")];

    calls.clear();
    PassEnd restarted = FollowPass(guest, &agent, std::nullopt, &calls);
    EXPECT_TRUE(restarted == PassEnd::kRested || restarted == PassEnd::kKnown);
    EXPECT_EQ(Differences(GuestState(guest), expected), std::vector<std::string>{});
    if (restarted == PassEnd::kRested) {
      EXPECT_EQ(guest.HostName(), "db02");
    }
  }
  std::printf("%zu kills over a pass of %zu calls:\n", points.size(), pass.size());
  for (const auto& [outcome, count] : outcomes) std::printf("  %3d  %s\n", count, outcome.c_str());
  guest.StopServing(SIGKILL, seconds(5));
}

#endif  // defined(__x86_64__)

}  // namespace
}  // namespace dorvane
