#include "tests/support/fake_system.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/system/system.h"
#include "tests/support/test_support.h"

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

// A file replaced through the seam keeps the SELinux label of the file it replaces, on the machine as in
// the fake; left alone, the new file would carry its folder's. A file without a label, one that was not
// there, and a link replaced by a file of its own hand none on.
TEST(FakeSystemTest, ReplacedFilesKeepTheirLabel) {
  const std::string hostnameLabel = "system_u:object_r:hostname_etc_t:s0";
  // As the kernel stores it under SELinux, its NUL included; long enough for many categories.
  const std::string hostsLabel = std::string("system_u:object_r:net_conf_t:s0:c0.c1023") + '\0';
  {
    ScopedTempDir probe;
    std::string why;
    if (!SetHostLabel(probe.Write("file", ""), hostnameLabel, &why)) GTEST_SKIP() << "no labels here: " << why;
  }
  for (bool onTheMachine : {false, true}) {
    SCOPED_TRACE(onTheMachine ? "real system" : "fake system");
    FakeSystem fake;
    RealSystem real;
    System& system = onTheMachine ? static_cast<System&>(real) : fake;
    // The real System takes this machine's paths: the same files, reached from outside the guest.
    auto path = [&](const std::string& guest) { return onTheMachine ? fake.HostPath(guest) : guest; };
    fake.WriteFile("/etc/hostname", "old\n");
    fake.WriteFile("/etc/hosts.d/hosts", "old\n");
    fake.MakeSymlink(onTheMachine ? fake.HostPath("/etc/hosts.d/hosts") : "/etc/hosts.d/hosts", "/etc/hosts");
    fake.WriteFile("/etc/unlabelled", "old\n");
    fake.WriteFile("/etc/nm/profile", "old\n");
    fake.WriteFile("/etc/target", "old\n");
    fake.MakeSymlink(onTheMachine ? fake.HostPath("/etc/target") : "/etc/target", "/etc/nm/link");
    for (const char* labelled : {"/etc/hostname", "/etc/nm/profile", "/etc/target"}) {
      ASSERT_TRUE(SetHostLabel(fake.HostPath(labelled), hostnameLabel));
    }
    ASSERT_TRUE(SetHostLabel(fake.HostPath("/etc/hosts.d/hosts"), hostsLabel));

    EXPECT_TRUE(system.ReplaceFile(path("/etc/hostname"), "new\n"));
    EXPECT_TRUE(system.ReplaceFile(path("/etc/hosts"), "new\n"));
    EXPECT_TRUE(system.ReplaceFile(path("/etc/unlabelled"), "new\n"));
    EXPECT_TRUE(system.ReplaceFile(path("/etc/fresh"), "new\n"));
    EXPECT_TRUE(system.InstallFile(path("/etc/nm/profile"), "new\n", 0600));
    EXPECT_TRUE(system.InstallFile(path("/etc/nm/link"), "new\n", 0600));

    EXPECT_EQ(fake.FileText("/etc/hostname"), "new\n");
    EXPECT_EQ(HostLabel(fake.HostPath("/etc/hostname")), hostnameLabel);
    EXPECT_EQ(fake.FileText("/etc/hosts.d/hosts"), "new\n");
    EXPECT_EQ(HostLabel(fake.HostPath("/etc/hosts.d/hosts")), hostsLabel);
    EXPECT_EQ(HostLabel(fake.HostPath("/etc/unlabelled")), std::nullopt);
    EXPECT_EQ(HostLabel(fake.HostPath("/etc/fresh")), std::nullopt);
    EXPECT_EQ(fake.FileText("/etc/nm/profile"), "new\n");
    EXPECT_EQ(HostLabel(fake.HostPath("/etc/nm/profile")), hostnameLabel);
    EXPECT_EQ(fake.LinkTarget("/etc/nm/link"), std::nullopt);
    EXPECT_EQ(HostLabel(fake.HostPath("/etc/nm/link")), std::nullopt);
    EXPECT_EQ(fake.FileText("/etc/target"), "old\n");
    EXPECT_EQ(EntryNames(fake.HostPath("/etc")),
              (std::vector<std::string>{"fresh", "hostname", "hosts", "hosts.d", "nm", "target", "unlabelled"}));
  }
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

// Tests set and read modes, owners and links through the fake, by guest path, links in the path
// resolved inside the root; the tree shows every file, link and folder under it.
TEST(FakeSystemTest, SetsAndReportsWhatTestsLookAt) {
  FakeSystem fake;
  fake.WriteFile("/etc/hosts.d/hosts", "x");
  fake.MakeSymlink("hosts.d/hosts", "/etc/hosts");
  fake.MakeSymlink("/etc", "/conf");
  fake.SetMode("/conf/hosts", 0640);  // through both links
  EXPECT_EQ(fake.Mode("/etc/hosts.d/hosts"), 0640u);
  fake.SetOwner("/etc/hosts", 1234, 5678);
  EXPECT_EQ(fake.OwnerOf("/etc/hosts"), (FakeSystem::Owner{1234, 5678}));
  EXPECT_NE(fake.OwnerOf("/etc/hosts.d/hosts"), (FakeSystem::Owner{1234, 5678}));
  EXPECT_EQ(fake.OwnerOf("/none"), std::nullopt);
  EXPECT_EQ(fake.LinkTarget("/conf/hosts"), "hosts.d/hosts");
  EXPECT_EQ(fake.LinkTarget("/etc/hosts.d/hosts"), std::nullopt);
  EXPECT_EQ(fake.LinkTarget("/none"), std::nullopt);
  EXPECT_TRUE(fake.IsFolder("/conf"));
  EXPECT_FALSE(fake.IsFolder("/etc/hosts"));
  EXPECT_EQ(fake.Names("/conf"), (std::vector<std::string>{"hosts", "hosts.d"}));
  EXPECT_EQ(fake.Names("/none"), std::vector<std::string>{});
  fake.MakeFifo("/run/fifo");
  EXPECT_EQ(fake.Tree(), (std::map<std::string, std::string>{{"/conf", "-> /etc"},
                                                              {"/etc", "(folder)"},
                                                              {"/etc/hosts", "-> hosts.d/hosts"},
                                                              {"/etc/hosts.d", "(folder)"},
                                                              {"/etc/hosts.d/hosts", "x"},
                                                              {"/opt", "(folder)"},  // the executable's
                                                              {"/opt/dorvane", "(folder)"},
                                                              {"/run", "(folder)"},
                                                              {"/run/fifo", "(other)"}}));
}

// A folder on a read-only file system refuses every write at once, also one reached through a link; on
// a full one an open still truncates, nothing is written, and modes and removals still work.
TEST(FakeSystemTest, UnwritableFoldersRefuseAsTheirFileSystemWould) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.WriteFile("/opt/ro/file", "old");
  fake.WriteFile("/opt/full/file", "old");
  fake.MakeSymlink("/opt/ro", "/srv/link");
  fake.WriteFile("/opt/rock/file", "old");  // a name that only begins like the folder's
  fake.unwritableFolders = {{"/opt/ro", EROFS}, {"/opt/full", ENOSPC}};

  std::string error;
  EXPECT_FALSE(WriteWholeFile("/opt/ro/file", "new", 0644, &error));
  EXPECT_EQ(error, "open /opt/ro/file: read-only file system");
  EXPECT_FALSE(WriteWholeFile("/srv/link/new", "new", 0644, &error));
  EXPECT_FALSE(Sys().ReplaceFile("/opt/ro/file", "new", &error));
  EXPECT_FALSE(Sys().InstallFile("/opt/ro/file", "new", 0644, &error));
  EXPECT_FALSE(Sys().Chmod("/opt/ro/file", 0600, &error));
  EXPECT_FALSE(Sys().Remove("/opt/ro/file", &error));
  EXPECT_FALSE(Sys().Symlink("file", "/opt/ro/link", &error));
  EXPECT_FALSE(Sys().MakeDirectory("/opt/ro/dir", 0755, &error));
  EXPECT_EQ(error, "mkdir /opt/ro/dir: read-only file system");
  EXPECT_EQ(fake.FileText("/opt/ro/file"), "old");
  EXPECT_EQ(fake.Mode("/opt/ro/file"), 0644u);

  EXPECT_FALSE(WriteWholeFile("/opt/full/file", "new", 0644, &error));
  EXPECT_EQ(error, "write /opt/full/file: no space left on device");
  EXPECT_EQ(fake.FileText("/opt/full/file"), "");
  EXPECT_FALSE(Sys().ReplaceFile("/opt/full/file", "new", &error));
  EXPECT_FALSE(Sys().MakeDirectory("/opt/full/dir", 0755, &error));
  EXPECT_TRUE(Sys().Chmod("/opt/full/file", 0600));
  EXPECT_TRUE(Sys().Remove("/opt/full/file"));

  EXPECT_TRUE(WriteWholeFile("/opt/rock/file", "new", 0644));
  EXPECT_EQ(fake.FileText("/opt/rock/file"), "new");
}

}  // namespace
}  // namespace dorvane
