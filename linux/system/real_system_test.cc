#include "linux/system/real_system.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/cdrom.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <scsi/sg.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace dorvane {
namespace {

// The real process runner passes input, takes output and reports how the program ended.
TEST(RealRunnerTest, RunsProgramsDirectly) {
  RealSystem real;
  ProgramResult cat = real.RunProgram({"cat", {}, std::string("a b\n"), true});
  ASSERT_TRUE(cat.started);
  EXPECT_EQ(cat.output, "a b\n");
  EXPECT_EQ(cat.exitStatus, 0);

  ProgramResult status = real.RunProgram({"sh", {"-c", "exit 3"}, std::nullopt, false});
  EXPECT_TRUE(status.started);
  EXPECT_EQ(status.exitStatus, 3);
  ProgramResult killed = real.RunProgram({"sh", {"-c", "kill -9 $$"}, std::nullopt, false});
  EXPECT_TRUE(killed.signaled);
  EXPECT_EQ(killed.signal, 9);
}

// Scripts that print their name in `dir`, planted there: /denied/tool and /denied/only-denied may not be
// run, /later/tool may, and /early/tool is a folder, which root may search. The search path it gives has
// a missing entry, one that is a file, the folder holding that folder, the denying folder and then the
// one with the runnable tool.
std::string PlantSearchPath(const ScopedTempDir& dir) {
  auto plant = [&](const std::string& path, unsigned mode) {
    dir.Write(path, "#!/bin/sh\necho " + path + " \"$@\"\n", mode);
  };
  plant("/denied/tool", 0644);
  plant("/later/tool", 0755);
  plant("/denied/only-denied", 0644);
  plant("/early/tool/tool", 0755);
  return dir.Path("/missing") + ":" + dir.Path("/later/tool") + ":" + dir.Path("/early") + ":" +
         dir.Path("/denied") + ":" + dir.Path("/later") + ":/usr/bin:/bin";
}

// The search path is walked as the shell walks it: a name found in a later entry runs, past entries
// that are missing, files or only deny it, and a path with a "/" is taken as it stands.
TEST(RealRunnerTest, SearchesThePathLikeTheShell) {
  ScopedTempDir scratch;
  ScopedEnv path("PATH", PlantSearchPath(scratch));
  RealSystem real;
  ProgramResult tool = real.RunProgram({"tool", {"x y"}, std::nullopt, true});
  ProgramResult direct = real.RunProgram({scratch.Path("/later/tool"), {}, std::nullopt, true});
  ASSERT_TRUE(tool.started) << tool.error;
  EXPECT_EQ(tool.output, "/later/tool x y\n");
  EXPECT_EQ(direct.output, "/later/tool\n");
}

// The program started is the one FindProgram finds, on the search path given and on the C library's
// own when PATH is unset (which leaves the sbin folders out): a name is found exactly when it starts.
TEST(RealRunnerTest, StartsWhatFindProgramFinds) {
  ScopedTempDir scratch;
  const std::string planted = PlantSearchPath(scratch);
  if (::access("/usr/sbin/chpasswd", X_OK) != 0 || ::access("/usr/bin/sh", X_OK) != 0) {
    GTEST_SKIP() << "needs chpasswd in /usr/sbin and sh in /usr/bin";
  }
  struct Case {
    std::optional<std::string> path;
    std::string program;
    std::optional<std::string> found;
  } cases[] = {
      {planted, "tool", scratch.Path("/later/tool")},
      {planted, "only-denied", std::nullopt},
      {planted, "no-such-program-here", std::nullopt},
      // Without PATH, root's usual search path, sbin folders first.
      {std::nullopt, "sh", "/usr/bin/sh"},
      {std::nullopt, "chpasswd", "/usr/sbin/chpasswd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " on " + c.path.value_or("no PATH"));
    ScopedEnv path("PATH", c.path);
    RealSystem real;
    EXPECT_EQ(real.FindProgram(c.program), c.found);
    ProgramResult result = real.RunProgram({c.program, {}, std::nullopt, false});
    EXPECT_EQ(result.started, c.found.has_value()) << result.error;
  }
}

// A program whose end cannot be learnt (the kernel reaps it at once while SIGCHLD is ignored) is
// reported as not run, never as a success.
TEST(FailedStartTest, AnUnknownEndIsNoSuccess) {
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  ProgramResult result = RealSystem().RunProgram({"true", {}, std::nullopt, false});
  ::sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_FALSE(Succeeded(result));
  EXPECT_FALSE(result.started);
  EXPECT_TRUE(result.error.starts_with("waitpid ")) << result.error;
  EXPECT_TRUE(result.error.ends_with(": no child processes")) << result.error;
}

// A program that cannot be started is reported with the reason: one found nowhere, an empty name, one
// whose only entry on the search path denies it, and a path that denies it.
TEST(FailedStartTest, ReportsWhyAProgramDidNotStart) {
  ScopedTempDir scratch;
  ScopedEnv path("PATH", PlantSearchPath(scratch));
  RealSystem real;
  ProgramResult missing = real.RunProgram({"no-such-program-here", {}, std::nullopt, false});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error, "no such file or directory");
  ProgramResult none = real.RunProgram({"", {}, std::nullopt, false});
  EXPECT_FALSE(none.started);
  ProgramResult onlyDenied = real.RunProgram({"only-denied", {}, std::nullopt, false});
  EXPECT_FALSE(onlyDenied.started);
  EXPECT_EQ(onlyDenied.error, "permission denied");
  ProgramResult directDenied = real.RunProgram({scratch.Path("/denied/tool"), {}, std::nullopt, false});
  EXPECT_FALSE(directDenied.started);
  EXPECT_EQ(directDenied.error, "permission denied");
}

// A started program gets no blocked signal and the default reaction to those the agent changed, and its
// standard streams even when the agent's own are closed and a pipe takes their number.
TEST(RealRunnerTest, ProgramsStartWithADefaultState) {
  RealSystem real;
  real.BlockTerminationSignals();
  ProgramResult pipe = real.RunProgram({"sh", {"-c", "kill -PIPE $$; exit 5"}, std::nullopt, false});
  EXPECT_TRUE(pipe.signaled);
  EXPECT_EQ(pipe.signal, SIGPIPE);
  ProgramResult term = real.RunProgram({"sh", {"-c", "kill -TERM $$; exit 5"}, std::nullopt, false});
  EXPECT_TRUE(term.signaled);
  EXPECT_EQ(term.signal, SIGTERM);
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);

  int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  ProgramResult cat = real.RunProgram({"cat", {}, std::string("through fd 0\n"), true});
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_TRUE(cat.started);
  EXPECT_EQ(cat.output, "through fd 0\n");
}

// A program start leaves no moment in which a signal handler of the agent's runs in the child: with a
// handler installed and a second thread signalling the whole process group (the children before they
// run their programs included) all the while, every handler run happens in the agent's own process and
// every program ends as it should. Run in a process of its own, in a process group of its own.
struct HandlerRuns {
  std::atomic<int> home{0}, away{0};
};
// In memory every process started from the tester shares, however it was started.
HandlerRuns* handlerRuns = nullptr;
pid_t agentPid = 0;

void CountHandlerRun(int) {
  int saved = errno;
  // A handler using much stack, as a real one might: in a child on a small stack it would overrun it.
  volatile char scratch[14 * 1024];
  scratch[0] = 1;
  scratch[sizeof scratch - 1] = scratch[0];
  if (::getpid() == agentPid) {
    ++handlerRuns->home;
  } else {
    ++handlerRuns->away;
  }
  errno = saved;
}

TEST(RealRunnerTest, NoHandlerRunsInAStartingChild) {
  pid_t tester = ::fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    void* shared = ::mmap(nullptr, sizeof(HandlerRuns), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED || ::setpgid(0, 0) != 0) ::_exit(100);
    handlerRuns = new (shared) HandlerRuns;
    agentPid = ::getpid();
    struct sigaction action = {};
    action.sa_handler = CountHandlerRun;  // no SA_RESTART: the runner's waits see EINTR too
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGWINCH, &action, nullptr) != 0) ::_exit(100);
    std::atomic<bool> done{false};
    std::thread signaller([&done] {
      struct timespec pause = {0, 20000};
      while (!done) {
        ::kill(0, SIGWINCH);
        ::nanosleep(&pause, nullptr);
      }
    });
    RealSystem real;
    int wrong = 0;
    for (int i = 0; i < 150; ++i) {
      ProgramResult ok = real.RunProgram({"true", {}, std::nullopt, false});
      ProgramResult three = real.RunProgram({"sh", {"-c", "exit 3"}, std::nullopt, false});
      ProgramResult cat = real.RunProgram({"cat", {}, std::string("x\n"), true});
      if (!ok.started || ok.signaled || ok.exitStatus != 0) ++wrong;
      if (!three.started || three.signaled || three.exitStatus != 3) ++wrong;
      if (!cat.started || cat.signaled || cat.exitStatus != 0 || cat.output != "x\n") ++wrong;
    }
    done = true;
    signaller.join();
    std::fprintf(stderr, "handler runs: %d in the agent, %d elsewhere; %d wrong outcomes\n", handlerRuns->home.load(),
                 handlerRuns->away.load(), wrong);
    ::_exit(wrong != 0 ? 101 : handlerRuns->away != 0 ? 102 : handlerRuns->home == 0 ? 103 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFEXITED(status)) << "the tester ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "100: no handler could be set up; 101: a program did not end as it "
                                       "should; 102: a handler ran outside the agent; 103: no signal arrived";
}

// Input and output far beyond a pipe's buffer pass whole, whether the program reads all, some or none
// of its input, and with or without its output taken.
TEST(RealRunnerTest, ExchangesLargeInputAndOutput) {
  const std::string big(1 << 20, 'x');
  struct Case {
    const char* name;
    ProgramCall call;
    std::string output;
  } cases[] = {
      {"all read, all printed", {"cat", {}, big, true}, big},
      {"all read, output not taken", {"cat", {}, big, false}, ""},
      {"some read", {"head", {"-c", "5"}, big, true}, "xxxxx"},
      {"none read", {"true", {}, big, true}, ""},
      {"no input, read to its end", {"cat", {}, std::nullopt, true}, ""},
      {"no input, much printed",
       {"head", {"-c", "1048576", "/dev/zero"}, std::nullopt, true},
       std::string(1 << 20, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult result = RealSystem().RunProgram(c.call);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.signaled);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output.size(), c.output.size());
    EXPECT_TRUE(result.output == c.output);
  }
}

// The machine's own operations on a folder of this test's.
TEST(RealSystemTest, MakesAndListsFolders) {
  ScopedTempDir scratch;
  RealSystem real;
  const std::string dir = scratch.Path("/made");
  ScopedUmask umask(0077);
  ASSERT_TRUE(real.MakeDirectory(dir, 0755, nullptr));
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  scratch.Write("/made/z", "");
  scratch.Write("/made/a", "");
  std::vector<std::string> names;
  ASSERT_TRUE(real.ListDirectory(dir, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "z"}));
  EXPECT_FALSE(real.ListDirectory(dir + "/a", &names));
}

// The stand-in for eject never waits: a FIFO without a writer, a plain file and a missing path all
// return at once and stay as they were; a folder that nothing is mounted on is not unmounted.
TEST(RealSystemTest, DriveRequestsNeverBlock) {
  ScopedTempDir scratch;
  RealSystem real;
  const std::string fifo = scratch.Path("/fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  scratch.Write("/file", "medium");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(5);  // a blocking open ends the child by the signal
    for (const char* path : {"/fifo", "/file", "/missing"}) real.EjectDrive(scratch.Path(path));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::string text;
  ASSERT_TRUE(real.ReadFile(scratch.Path("/file"), &text, nullptr));
  EXPECT_EQ(text, "medium");

  const std::string mountPoint = scratch.Path("/mnt/cdrom");
  ASSERT_TRUE(std::filesystem::create_directories(mountPoint));
  std::string error;
  EXPECT_FALSE(real.Unmount(mountPoint, &error));
  EXPECT_EQ(error, "umount " + mountPoint + ": invalid argument");
}

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#endif

// Installs a filter that kills the calling process, before the kernel acts, at any ioctl request of
// `numbers`; false when the system takes no filter (an emulator does not).
bool KillAtRequests(const std::vector<unsigned>& numbers) {
  const auto count = static_cast<unsigned char>(numbers.size());
  std::vector<struct sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 0, static_cast<unsigned char>(count + 3)),  // another processor's calls are not these
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, static_cast<unsigned char>(count + 1)),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),  // the request's number
  };
  for (unsigned i = 0; i < count; ++i) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, numbers[i], static_cast<unsigned char>(count - i), 0));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  struct sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whom the drive requests go to, seen in processes killed at the first request of a list: a character
// device, a FIFO, a file and a folder are never asked anything; a block device (a loop device's node)
// is asked whether it is an optical drive, and as it is not, never asked to move a tray.
TEST(DriveRequestTest, GoesToOpticalDrivesAlone) {
  ScopedTempDir scratch;
  ASSERT_EQ(::mkfifo(scratch.Path("/fifo").c_str(), 0600), 0);
  scratch.Write("/file", "medium");
  const std::string block = scratch.Path("/block");
  int fd = ::mknod(block.c_str(), S_IFBLK | 0600, ::makedev(7, 0)) == 0 ? ::open(block.c_str(), O_RDONLY | O_NONBLOCK) : -1;
  if (fd < 0) GTEST_SKIP() << "no loop device to open here: " << std::strerror(errno);
  ::close(fd);
  constexpr int kNoFilter = 3;
  auto ask = [&](const std::vector<unsigned>& fatal, const std::vector<std::string>& devices) {
    pid_t child = ::fork();
    if (child == 0) {
      if (!KillAtRequests(fatal)) ::_exit(kNoFilter);
      RealSystem real;
      for (const std::string& device : devices) real.EjectDrive(device);
      ::_exit(0);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) ADD_FAILURE() << "no child";
    return status;
  };
  const std::vector<unsigned> anyRequest = {CDROM_GET_CAPABILITY, CDROM_LOCKDOOR, CDROMEJECT, CDROMCLOSETRAY, SG_IO};
  int passedOver = ask(anyRequest, {"/dev/null", "/dev/zero", scratch.Path("/fifo"), scratch.Path("/file"), scratch.Path("")});
  if (WIFEXITED(passedOver) && WEXITSTATUS(passedOver) == kNoFilter) GTEST_SKIP() << "no system call filter here";
  EXPECT_TRUE(WIFEXITED(passedOver) && WEXITSTATUS(passedOver) == 0) << "status " << passedOver;
  int asked = ask(anyRequest, {block});
  EXPECT_TRUE(WIFSIGNALED(asked) && WTERMSIG(asked) == SIGSYS) << "status " << asked;
  int trayLeftAlone = ask({CDROM_LOCKDOOR, CDROMEJECT, CDROMCLOSETRAY, SG_IO}, {block});
  EXPECT_TRUE(WIFEXITED(trayLeftAlone) && WEXITSTATUS(trayLeftAlone) == 0) << "status " << trayLeftAlone;
}

}  // namespace
}  // namespace dorvane
