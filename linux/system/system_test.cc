#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "linux/system/fake_system.h"
#include "linux/system/test_support.h"
#include "linux/system/system.h"
#include "linux/system/text.h"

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

// A folder is made with exactly its mode and listed sorted, links followed; neither operation takes a
// file for a folder or leaves the root.
TEST(FakeSystemTest, MakesAndListsFolders) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/etc/systemd/system/multi-user.target.wants/b.service", "");
  fake.WriteFile("/etc/systemd/system/a.service", "");
  fake.MakeSymlink("/etc/systemd/system", "/etc/units");
  ScopedUmask umask(0077);
  EXPECT_TRUE(Sys().MakeDirectory("/etc/systemd/network", 0755));
  EXPECT_EQ(fake.Mode("/etc/systemd/network"), 0755u);
  std::string error;
  EXPECT_FALSE(Sys().MakeDirectory("/etc/systemd/network", 0755, &error));
  EXPECT_EQ(error, "mkdir /etc/systemd/network: file exists");
  EXPECT_FALSE(Sys().MakeDirectory("/none/dir", 0755, &error));
  EXPECT_EQ(error, "mkdir /none/dir: no such file or directory");

  std::vector<std::string> names;
  ASSERT_TRUE(Sys().ListDirectory("/etc/units", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"a.service", "multi-user.target.wants"}));
  ASSERT_TRUE(Sys().ListDirectory("/etc/systemd", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"network", "system"}));
  EXPECT_FALSE(Sys().ListDirectory("/etc/systemd/system/a.service", &names));
  EXPECT_FALSE(Sys().ListDirectory("/etc/none", &names));
  std::vector<std::string> top;
  ASSERT_TRUE(Sys().ListDirectory("/", &top));
  ASSERT_TRUE(Sys().ListDirectory("/..", &names));
  EXPECT_EQ(names, top);
  EXPECT_TRUE(std::find(top.begin(), top.end(), "etc") != top.end());
}

// The machine's own operations on a folder of this test's.
TEST(RealSystemTest, MakesAndListsFolders) {
  FakeSystem fake;  // only for its temporary root
  RealSystem real;
  const std::string dir = fake.HostPath("/made");
  ScopedUmask umask(0077);
  ASSERT_TRUE(real.MakeDirectory(dir, 0755, nullptr));
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  fake.WriteFile("/made/z", "");
  fake.WriteFile("/made/a", "");
  std::vector<std::string> names;
  ASSERT_TRUE(real.ListDirectory(dir, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "z"}));
  EXPECT_FALSE(real.ListDirectory(dir + "/a", &names));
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
  Sys().RunShell("eject");
  Sys().RunProgram({"chpasswd", {}, std::string("root:pw\n"), false});
  EXPECT_EQ(fake.commands, (std::vector<Command>{Shell("eject"), Program("chpasswd", {}, "root:pw\n")}));
  EXPECT_EQ(fake.ShellTexts(), std::vector<std::string>{"eject"});

  fake.sleepBudget = 12;
  Sys().Sleep(10);
  EXPECT_THROW(Sys().Sleep(5), SleepBudgetExhausted);
  EXPECT_EQ(fake.sleeps, (std::vector<int>{10, 5}));
  EXPECT_EQ(fake.clock, 15);
}

// Both ways of starting a program behave alike; every real-runner test runs under each.
class RealRunnerTest : public testing::TestWithParam<StartWay> {};
INSTANTIATE_TEST_SUITE_P(Ways, RealRunnerTest, testing::Values(StartWay::kSharedMemory, StartWay::kSpawn),
                         [](const testing::TestParamInfo<StartWay>& way) {
                           return way.param == StartWay::kSpawn ? "Spawn" : "SharedMemory";
                         });

// The real process runner passes input, takes output and reports how the program ended, or why it
// could not start.
TEST_P(RealRunnerTest, RunsProgramsDirectly) {
  RealSystem real(GetParam());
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

  ProgramResult missing = real.RunProgram({"no-such-program-here", {}, std::nullopt, false});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error, "no such file or directory");
  ProgramResult none = real.RunProgram({"", {}, std::nullopt, false});
  EXPECT_FALSE(none.started);
}

// The search path is walked as the shell walks it: a name found in a later entry runs, an entry that
// only denies is reported when nothing later runs, and a path with a "/" is taken as it stands.
TEST_P(RealRunnerTest, SearchesThePathLikeTheShell) {
  FakeSystem scratch;  // only for its temporary folder
  auto plant = [&](const std::string& path, unsigned mode) {
    scratch.WriteFile(path, "#!/bin/sh\necho " + path + " \"$@\"\n");
    ASSERT_EQ(::chmod(scratch.HostPath(path).c_str(), mode), 0);
  };
  plant("/denied/tool", 0644);
  plant("/later/tool", 0755);
  plant("/denied/only-denied", 0644);
  // A missing entry and one that is a file are passed over.
  ScopedEnv path("PATH", scratch.HostPath("/missing") + ":" + scratch.HostPath("/later/tool") + ":" +
                             scratch.HostPath("/denied") + ":" + scratch.HostPath("/later") + ":/usr/bin:/bin");

  RealSystem real(GetParam());
  ProgramResult tool = real.RunProgram({"tool", {"x y"}, std::nullopt, true});
  ProgramResult onlyDenied = real.RunProgram({"only-denied", {}, std::nullopt, false});
  ProgramResult direct = real.RunProgram({scratch.HostPath("/later/tool"), {}, std::nullopt, true});
  ProgramResult directDenied = real.RunProgram({scratch.HostPath("/denied/tool"), {}, std::nullopt, false});

  ASSERT_TRUE(tool.started) << tool.error;
  EXPECT_EQ(tool.output, "/later/tool x y\n");
  EXPECT_FALSE(onlyDenied.started);
  EXPECT_EQ(onlyDenied.error, "permission denied");
  EXPECT_EQ(direct.output, "/later/tool\n");
  EXPECT_FALSE(directDenied.started);
  EXPECT_EQ(directDenied.error, "permission denied");
}

// A started program gets no blocked signal and the default reaction to those the agent changed, and its
// standard streams even when the agent's own are closed and a pipe takes their number.
TEST_P(RealRunnerTest, ProgramsStartWithADefaultState) {
  RealSystem real(GetParam());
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

// Where a system-call filter refuses a child that shares the agent's memory, programs still start, the
// usual way, and report their end as before.
TEST(RealSystemTest, ProgramsStartWhereSharedMemoryChildrenAreRefused) {
  pid_t tester = ::fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    // Only in this process: clone with CLONE_VM but neither CLONE_VFORK nor CLONE_THREAD is refused.
    constexpr unsigned kShared = CLONE_VM, kExempt = CLONE_VFORK | CLONE_THREAD;
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kExempt, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kShared, 0, 2),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(rules)), rules};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      ::_exit(100);
    }
    ProgramResult result = RealSystem(StartWay::kSharedMemory).RunProgram({"cat", {}, std::string("seven"), true});
    ProgramResult status = RealSystem(StartWay::kSharedMemory).RunProgram({"sh", {"-c", "exit 7"}, std::nullopt, false});
    ::_exit(result.started && result.output == "seven" && status.exitStatus == 7 ? 0 : 101);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "100: no filter could be set; 101: the program did not run as asked";
}

// Input and output far beyond a pipe's buffer pass whole, whether the program reads all, some or none
// of its input, and with or without its output taken.
TEST_P(RealRunnerTest, ExchangesLargeInputAndOutput) {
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
    ProgramResult result = RealSystem(GetParam()).RunProgram(c.call);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.signaled);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output.size(), c.output.size());
    EXPECT_TRUE(result.output == c.output);
  }
}

// Letter case maps only what can meet an ASCII letter; other characters stay, so they never make a match.
TEST(TextTest, LowerCaseAndFoldCase) {
  EXPECT_EQ(LowerCase("CentOS Linux"), "centos linux");
  EXPECT_EQ(LowerCase("DEB\xC4\xB0" "AN"), "debian");        // capital I with a dot lower-cases to i
  EXPECT_EQ(LowerCase("\xE2\x84\xAA" "X"), "kx");             // the Kelvin sign to k
  EXPECT_EQ(LowerCase("\xC5\xBF"), "\xC5\xBF");               // the long s is already lower case
  EXPECT_EQ(LowerCase("\xC3\x89\xFF"), "\xC3\x89\xFF");      // other letters and stray bytes stay

  EXPECT_EQ(FoldCase("To\xE2\x84\xAA" "EN"), "token");        // the Kelvin sign folds to k
  EXPECT_EQ(FoldCase("U\xC5\xBF" "ername"), "username");        // the long s to s
  EXPECT_EQ(FoldCase("\xC4\xB0"), "\xC4\xB0");                 // the dotted capital I has no simple folding to i
  EXPECT_EQ(FoldCase("\xC3\x89TH0"), "\xC3\x89th0");
}

// The ASCII letters map at both ends of the alphabet, and their neighbours stay as they are.
TEST(TextTest, CaseMapsTheWholeAlphabetAndNothingBeside) {
  struct Case {
    const char* text;
    const char* mapped;
  } cases[] = {
      {"@", "@"}, {"A", "a"}, {"B", "b"}, {"Y", "y"}, {"Z", "z"}, {"[", "["},
      {"`", "`"}, {"a", "a"}, {"z", "z"}, {"{", "{"}, {"ZAZ", "zaz"}, {"@[`{", "@[`{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LowerCase(c.text), c.mapped);
    EXPECT_EQ(FoldCase(c.text), c.mapped);
  }
}

// Digits are 0-9 and nothing beside them.
TEST(TextTest, IsDigit) {
  for (char c : std::string("0123456789")) EXPECT_TRUE(IsDigit(c)) << c;
  for (char c : std::string("/:aO \xD9\xA0")) EXPECT_FALSE(IsDigit(c)) << c;
}

// Hexadecimal digits in either case have their values; their neighbours in ASCII have none.
TEST(TextTest, HexValue) {
  for (std::string digits : {"0123456789abcdef", "0123456789ABCDEF"}) {
    for (int value = 0; value < 16; ++value) EXPECT_EQ(HexValue(digits[value]), value) << digits[value];
  }
  for (char c : std::string("/:@G`g \xC3")) EXPECT_EQ(HexValue(c), -1) << c;
}

// Blanks and control characters end a word; printable ASCII and bytes above it do not.
TEST(TextTest, HasBlankOrControl) {
  for (std::string text : {std::string("a b"), std::string("a\tb"), std::string("\n"), std::string("a\x7f"),
                           std::string("\x1f"), std::string("a\0b", 3)}) {
    EXPECT_TRUE(HasBlankOrControl(text)) << text;
  }
  for (std::string text : {std::string(""), std::string("192.0.2.1"), std::string("!~"), std::string("\xC3\xA9\x80")}) {
    EXPECT_FALSE(HasBlankOrControl(text)) << text;
  }
}

// Lines end at line feeds; the last line feed ends a line instead of starting an empty one.
TEST(TextTest, SplitLines) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\n\n", {"a\r", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitLines(c.text), c.lines);
  }
}

// Known keys give their values, unknown ones nothing; a value is never read for placeholders, and from
// an unclosed placeholder on the text stays as it is.
TEST(TextTest, FillPlaceholders) {
  const PlaceholderLookup lookup = [](std::string_view key) -> std::optional<std::string> {
    if (key == "a") return "1";
    if (key == "b") return "{{.a}}";
    if (key == "empty") return "";
    return std::nullopt;
  };
  struct Case {
    std::string text;
    std::string filled;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"x={{.a}};", "x=1;"},
      {"{{.a}}{{.a}}{{.empty}}{{.a}}", "111"},
      {"[{{.missing}}][{{.empty}}]", "[][]"},
      {"{{.b}}", "{{.a}}"},
      {"{{ .a}} {.a} {{a}}", "{{ .a}} {.a} {{a}}"},
      {"{{.a}} {{.a", "1 {{.a"},
      {"{{.a {{.a}}", ""},  // the key runs to the first "}}"
      {"{{.a}}}", "1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FillPlaceholders(c.text, lookup), c.filled);
  }
}

}  // namespace
}  // namespace dorvane
