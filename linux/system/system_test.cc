#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <new>
#include <thread>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "linux/system/fake_system.h"
#include "linux/system/test_support.h"
#include "linux/system/system.h"

namespace dorvane {
namespace {

// Files written through the seam land under the fake's root, with the requested creation mode.
TEST(FakeSystemTest, FilesLiveUnderTheRoot) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.MakeDir("/etc");
  ASSERT_TRUE(WriteWholeFile("/etc/token", "abc", 0600));
  EXPECT_EQ(fake.FileText("/etc/token"), "abc");
  EXPECT_EQ(fake.Mode("/etc/token"), 0600u);
  EXPECT_EQ(Sys().Stat("/etc/token"), PathStatus::kExists);
  EXPECT_EQ(Sys().Stat("/etc/none"), PathStatus::kMissing);

  // An existing file keeps its mode when rewritten.
  ASSERT_TRUE(WriteWholeFile("/etc/token", "x", 0644));
  EXPECT_EQ(fake.FileText("/etc/token"), "x");
  EXPECT_EQ(fake.Mode("/etc/token"), 0600u);

  std::string error;
  EXPECT_FALSE(WriteWholeFile("/nodir/file", "x", 0644, &error));
  EXPECT_EQ(error, "open /nodir/file: no such file or directory");
}

// A status query through a file tells "missing" apart from other failures.
TEST(FakeSystemTest, StatTellsMissingFromOtherFailures) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/etc/file", "");
  EXPECT_EQ(Sys().Stat("/etc/file/below"), PathStatus::kOtherError);  // ENOTDIR
  fake.MakeSymlink("missing-target", "/etc/dangling");
  EXPECT_EQ(Sys().Stat("/etc/dangling"), PathStatus::kMissing);
}

// Replacing a file through a link rewrites the link's target and keeps the link and the mode.
TEST(FakeSystemTest, ReplaceFileFollowsLinksAndKeepsMode) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/etc/real", "old");
  ASSERT_EQ(::chmod(fake.HostPath("/etc/real").c_str(), 0640), 0);
  fake.MakeSymlink("real", "/etc/link");
  ASSERT_TRUE(Sys().ReplaceFile("/etc/link", "new"));
  EXPECT_EQ(fake.FileText("/etc/real"), "new");
  EXPECT_EQ(fake.Mode("/etc/real"), 0640u);
  struct stat st;
  ASSERT_EQ(::lstat(fake.HostPath("/etc/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// The set-user and set-group bits of a replaced program survive the new file taking its owner.
TEST(FakeSystemTest, ReplaceFileKeepsSetIdBits) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/usr/bin/tool", "old");
  ASSERT_EQ(::chmod(fake.HostPath("/usr/bin/tool").c_str(), 06755), 0);
  ASSERT_TRUE(Sys().ReplaceFile("/usr/bin/tool", "new"));
  EXPECT_EQ(fake.Mode("/usr/bin/tool"), 06755u);
}

// Every path the agent names stays inside the fake's root: links, absolute or relative, and ".." that
// would lead out to this machine's own files lead to the guest's copies instead, and no operation
// changes anything outside.
TEST(FakeSystemTest, PathsNeverLeaveTheRoot) {
  std::string outside = (std::filesystem::temp_directory_path() / "dorvane-outside-XXXXXX").string();
  ASSERT_NE(::mkdtemp(outside.data()), nullptr);
  const std::string victim = outside + "/victim";
  const std::string climb = "../../../../../../../../../..";
  struct Case {
    const char* name;
    std::string link, target;  // planted first when `link` is not empty
    std::string path;          // what the agent names
  } cases[] = {
      {"absolute link to the file", "/etc/abs", victim, "/etc/abs"},
      {"relative link to the file", "/etc/rel", climb + victim, "/etc/rel"},
      {"absolute link to the folder", "/etc/dir", outside, "/etc/dir/victim"},
      {"relative link to the folder", "/etc/reldir", climb + outside, "/etc/reldir/victim"},
      {"dot-dot in the path", "", "", "/etc/" + climb + victim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(victim, std::ios::trunc) << "host"; }
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(victim, "guest");
    fake.MakeDir("/etc");
    if (!c.link.empty()) fake.MakeSymlink(c.target, c.link);
    const std::string beside = c.path.substr(0, c.path.rfind('/')) + "/new";

    EXPECT_EQ(Sys().Stat(c.path), PathStatus::kExists);
    std::string text;
    EXPECT_TRUE(Sys().ReadFile(c.path, &text));
    EXPECT_EQ(text, "guest");
    EXPECT_EQ(Sys().ResolvePath(c.path), victim);
    EXPECT_TRUE(Sys().ReplaceFile(c.path, "replaced"));
    EXPECT_EQ(fake.FileText(victim), "replaced");
    EXPECT_TRUE(WriteWholeFile(c.path, "written", 0644));
    EXPECT_EQ(fake.FileText(victim), "written");
    EXPECT_TRUE(Sys().Chmod(c.path, 0604));
    EXPECT_EQ(fake.Mode(victim), 0604u);
    EXPECT_TRUE(Sys().Symlink("anything", beside));
    EXPECT_TRUE(Sys().Remove(c.path));

    EXPECT_EQ(HostFileText(victim), "host");
    struct stat st {};
    EXPECT_EQ(::lstat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(EntryNames(outside), std::vector<std::string>{"victim"});
  }
  std::filesystem::remove_all(outside);
}

// Installing a file gives it exactly the mode asked for, whatever the umask and whatever stood in its
// place: an older file with a looser mode, or a link, which is replaced rather than followed.
TEST(FakeSystemTest, InstallFileSetsItsOwnModeAndReplacesLinks) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/etc/nm/loose", "old");
  ASSERT_EQ(::chmod(fake.HostPath("/etc/nm/loose").c_str(), 0666), 0);
  fake.WriteFile("/etc/elsewhere", "kept");
  fake.MakeSymlink("../elsewhere", "/etc/nm/link");
  ScopedUmask umask(0077);
  EXPECT_TRUE(Sys().InstallFile("/etc/nm/loose", "new", 0600));
  EXPECT_TRUE(Sys().InstallFile("/etc/nm/link", "mine", 0600));
  EXPECT_TRUE(Sys().InstallFile("/etc/nm/fresh", "x", 0644));
  EXPECT_EQ(fake.FileText("/etc/nm/loose"), "new");
  EXPECT_EQ(fake.Mode("/etc/nm/loose"), 0600u);
  EXPECT_EQ(fake.FileText("/etc/nm/link"), "mine");
  EXPECT_EQ(fake.Mode("/etc/nm/link"), 0600u);  // a file now, not a link
  EXPECT_EQ(fake.FileText("/etc/elsewhere"), "kept");
  EXPECT_EQ(fake.Mode("/etc/nm/fresh"), 0644u);

  std::string error;
  EXPECT_FALSE(Sys().InstallFile("/nodir/file", "x", 0600, &error));
  EXPECT_EQ(error, "create /nodir/file: no such file or directory");
}

// A write cut short leaves one new-file name beside the file; the next write removes it, also when a
// link was planted under that name, and leaves nothing but the file.
TEST(FakeSystemTest, ReplaceFileClearsWhatACutShortWriteLeft) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/etc/hosts", "old\n");
  fake.WriteFile("/etc/.dorvane.hosts", "half of a new");
  fake.WriteFile("/elsewhere/file", "keep");
  fake.WriteFile("/etc/hostname", "name\n");
  fake.MakeSymlink(fake.HostPath("/elsewhere/file"), "/etc/.dorvane.hostname");
  ASSERT_TRUE(Sys().ReplaceFile("/etc/hosts", "new\n"));
  ASSERT_TRUE(Sys().ReplaceFile("/etc/hostname", "other\n"));
  EXPECT_EQ(fake.FileText("/etc/hosts"), "new\n");
  EXPECT_EQ(fake.FileText("/etc/hostname"), "other\n");
  EXPECT_EQ(fake.FileText("/elsewhere/file"), "keep");
  EXPECT_EQ(EntryNames(fake.HostPath("/etc")), (std::vector<std::string>{"hostname", "hosts"}));
}

// Only a regular file within the limit is read; the open never waits on a FIFO, and a device, a
// directory or a larger file is refused without reading it through.
TEST(FakeSystemTest, ReadRegularFileRefusesAllButSmallFiles) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/m/exact", std::string(16, 'a'));
  fake.WriteFile("/m/over", std::string(17, 'a'));
  fake.WriteFile("/m/empty", "");
  fake.MakeDir("/m/dir");
  ASSERT_EQ(::mkfifo(fake.HostPath("/m/fifo").c_str(), 0600), 0);
  fake.MakeSymlink("exact", "/m/link-to-file");
  fake.MakeSymlink("fifo", "/m/link-to-fifo");
  struct Case {
    const char* path;
    std::optional<std::string> content;  // nothing: refused
  } cases[] = {
      {"/m/exact", std::string(16, 'a')}, {"/m/empty", ""},        {"/m/link-to-file", std::string(16, 'a')},
      {"/m/over", std::nullopt},          {"/m/dir", std::nullopt}, {"/m/fifo", std::nullopt},
      {"/m/link-to-fifo", std::nullopt},  {"/m/missing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string content = "untouched";
    bool read = Sys().ReadRegularFile(c.path, 16, &content);
    EXPECT_EQ(read, c.content.has_value());
    EXPECT_EQ(content, c.content.value_or("untouched"));
  }
  // A device that never ends is refused as well, with no read through it.
  RealSystem real;
  std::string content;
  EXPECT_FALSE(real.ReadRegularFile("/dev/zero", 1 << 20, &content));
  EXPECT_EQ(content, "");
}

// A scoped variable is put back as it was, one that was unset unset again.
TEST(TestSupportTest, ScopedEnvRestoresTheVariable) {
  const char* name = "DORVANE_SCOPED_ENV_TEST";
  ::unsetenv(name);
  {
    ScopedEnv set(name, "outer");
    EXPECT_STREQ(::getenv(name), "outer");
    {
      ScopedEnv unset(name, std::nullopt);
      EXPECT_EQ(::getenv(name), nullptr);
    }
    EXPECT_STREQ(::getenv(name), "outer");
  }
  EXPECT_EQ(::getenv(name), nullptr);
}

// Programs are recorded with their arguments and input; sleeps advance the clock and end at the budget.
TEST(FakeSystemTest, RecordsProgramsAndSleeps) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  RunShell("eject");
  Sys().RunProgram({"chpasswd", {}, std::string("root:pw\n"), false});
  EXPECT_EQ(fake.commands, (std::vector<Command>{Shell("eject"), Program("chpasswd", {}, "root:pw\n")}));
  EXPECT_EQ(fake.ShellTexts(), std::vector<std::string>{"eject"});

  fake.sleepBudget = 12;
  Sys().Sleep(10);
  EXPECT_THROW(Sys().Sleep(5), SleepBudgetExhausted);
  EXPECT_EQ(fake.sleeps, (std::vector<int>{10, 5}));
  EXPECT_EQ(fake.clock, 15);
}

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

// Scripts that print their own path, planted in `scratch`: /denied/tool and /denied/only-denied may not
// be run, /later/tool may. The search path it gives has a missing entry, one that is a file, the
// denying folder and then the one with the runnable tool.
std::string PlantSearchPath(FakeSystem& scratch) {
  auto plant = [&](const std::string& path, unsigned mode) {
    scratch.WriteFile(path, "#!/bin/sh\necho " + path + " \"$@\"\n");
    EXPECT_EQ(::chmod(scratch.HostPath(path).c_str(), mode), 0);
  };
  plant("/denied/tool", 0644);
  plant("/later/tool", 0755);
  plant("/denied/only-denied", 0644);
  return scratch.HostPath("/missing") + ":" + scratch.HostPath("/later/tool") + ":" + scratch.HostPath("/denied") +
         ":" + scratch.HostPath("/later") + ":/usr/bin:/bin";
}

// The search path is walked as the shell walks it: a name found in a later entry runs, past entries
// that are missing, files or only deny it, and a path with a "/" is taken as it stands.
TEST(RealRunnerTest, SearchesThePathLikeTheShell) {
  FakeSystem scratch;  // only for its temporary folder
  ScopedEnv path("PATH", PlantSearchPath(scratch));
  RealSystem real;
  ProgramResult tool = real.RunProgram({"tool", {"x y"}, std::nullopt, true});
  ProgramResult direct = real.RunProgram({scratch.HostPath("/later/tool"), {}, std::nullopt, true});
  ASSERT_TRUE(tool.started) << tool.error;
  EXPECT_EQ(tool.output, "/later/tool x y\n");
  EXPECT_EQ(direct.output, "/later/tool\n");
}

// A program that cannot be started is reported with the reason: one found nowhere, an empty name, one
// whose only entry on the search path denies it, and a path that denies it.
TEST(FailedStartTest, ReportsWhyAProgramDidNotStart) {
  FakeSystem scratch;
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
  ProgramResult directDenied = real.RunProgram({scratch.HostPath("/denied/tool"), {}, std::nullopt, false});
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

}  // namespace
}  // namespace dorvane
