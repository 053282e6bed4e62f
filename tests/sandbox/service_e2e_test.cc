#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "linux/service/test_installed_files.h"
#include "tests/sandbox/sandbox.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kInstalled = "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\xae\x89\xe8\xa3\x85";
constexpr const char* kUninstalled = "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\x8d\xb8\xe8\xbd\xbd";
constexpr const char* kStarted = "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\x90\xaf\xe5\x8a\xa8";
constexpr const char* kStopped = "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\x85\xb3\xe9\x97\xad";
const std::vector<std::string> kRunLevelLinks = {"/etc/rc2.d/S50dorvane", "/etc/rc3.d/S50dorvane",
                                                 "/etc/rc4.d/S50dorvane", "/etc/rc5.d/S50dorvane",
                                                 "/etc/rc0.d/K02dorvane", "/etc/rc1.d/K02dorvane",
                                                 "/etc/rc6.d/K02dorvane"};

unsigned CreationMask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The real agent registers itself with each recognised init system and unregisters again: the file
// appears with its mode, a second install is refused with status 1, the init system's commands are
// the only ones started, and uninstall takes the file away.
TEST(ServiceE2eTest, InstallThenUninstallOnEachInitSystem) {
  SKIP_WITHOUT_SANDBOX();
  struct Case {
    const char* name;
    std::function<void(SandboxGuest&)> guest;
    std::string path;
    std::string text;
    unsigned mode;
    std::vector<std::string> installCalls;
    std::vector<std::string> startCalls;
    std::vector<std::string> uninstallCalls;
  } cases[] = {
      {"systemd",
       [](SandboxGuest& g) {
         g.MakeDirectory("/run/systemd/system");
         g.MakeDirectory("/etc/systemd/system");
       },
       "/etc/systemd/system/dorvane.service", kSystemdUnit, 0644 & ~CreationMask(),
       {"systemctl enable dorvane.service", "systemctl daemon-reload"}, {"systemctl start dorvane.service"},
       {"systemctl disable dorvane.service"}},
      {"OpenRC",
       [](SandboxGuest& g) {
         g.AddStandIn("openrc-init");
         g.MakeDirectory("/etc/init.d");
       },
       "/etc/init.d/dorvane", kOpenRCScript, 0755, {"rc-update add dorvane"}, {"rc-service dorvane start"},
       {"rc-update delete dorvane"}},
      {"System V without update-rc.d",
       [](SandboxGuest& g) {
         g.RemoveProgram("update-rc.d");
         g.MakeDirectory("/etc/init.d");
         for (const char* level : {"0", "1", "2", "3", "4", "5", "6"}) g.MakeDirectory(std::string("/etc/rc") + level + ".d");
       },
       "/etc/init.d/dorvane", kSysVScript, 0755, {}, {"service dorvane start"}, {}},
      {"System V with update-rc.d", [](SandboxGuest& g) { g.MakeDirectory("/etc/init.d"); }, "/etc/init.d/dorvane",
       kSysVScript, 0755, {"update-rc.d dorvane defaults"}, {"service dorvane start"}, {"update-rc.d dorvane remove"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxGuest guest;
    c.guest(guest);

    GuestRun install = guest.Run({"install"});
    EXPECT_EQ(install.output, kInstalled);
    EXPECT_EQ(install.status, 0);
    EXPECT_EQ(guest.ReadFile(c.path), c.text);
    EXPECT_EQ(guest.FileMode(c.path), c.mode);
    EXPECT_EQ(guest.CallTexts(), c.installCalls);

    GuestRun again = guest.Run({"install"});
    EXPECT_EQ(again.output, "Install service error:Init already exists: " + c.path + "\n\n");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(guest.ReadFile(c.path), c.text);
    EXPECT_EQ(guest.CallTexts(), c.installCalls);

    GuestRun start = guest.Run({"start"});
    EXPECT_EQ(start.output, kStarted);
    EXPECT_EQ(start.status, 0);

    GuestRun uninstall = guest.Run({"uninstall"});
    EXPECT_EQ(uninstall.output, kUninstalled);
    EXPECT_EQ(uninstall.status, 0);
    EXPECT_EQ(guest.ReadFile(c.path), std::nullopt);
    std::vector<std::string> calls = c.installCalls;
    calls.insert(calls.end(), c.startCalls.begin(), c.startCalls.end());
    calls.insert(calls.end(), c.uninstallCalls.begin(), c.uninstallCalls.end());
    EXPECT_EQ(guest.CallTexts(), calls);
  }
}

// System V install without update-rc.d links the script into every run level; uninstall leaves the
// links dangling. Words after the first argument are ignored.
TEST(ServiceE2eTest, SysVRunLevelLinksOutliveTheScript) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.RemoveProgram("update-rc.d");
  guest.MakeDirectory("/etc/init.d");
  for (const char* level : {"0", "1", "3", "4", "5", "6"}) guest.MakeDirectory(std::string("/etc/rc") + level + ".d");

  GuestRun install = guest.Run({"install", "extra", "words"});
  EXPECT_EQ(install.output, kInstalled);
  EXPECT_EQ(install.status, 0);
  EXPECT_EQ(guest.Run({"uninstall"}).status, 0);
  EXPECT_EQ(guest.ReadFile("/etc/init.d/dorvane"), std::nullopt);

  std::vector<std::pair<std::string, std::string>> links;
  for (const std::string& link : kRunLevelLinks) {
    for (const auto& entry : guest.Snapshot(link.substr(0, link.rfind('/')))) links.push_back(entry);
  }
  std::vector<std::pair<std::string, std::string>> expected;
  for (const std::string& link : kRunLevelLinks) {
    if (link.find("rc2.d") == std::string::npos) expected.push_back({link, "-> /etc/init.d/dorvane"});
  }
  EXPECT_EQ(links, expected);
}

// A failing manager command reaches the user as its exit status, and the agent ends with status 1.
TEST(ServiceE2eTest, FailingCommandIsPrintedWithStatusOne) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.AddStandIn("service", 3);

  GuestRun stop = guest.Run({"stop"});
  EXPECT_EQ(stop.output, "top service error:exit status 3\n\n");
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(guest.CallTexts(), std::vector<std::string>{"service dorvane stop"});
}

// How many processes named `name` run in the guest under a parent named `parent`, as ps sees them there.
int CountUnder(SandboxGuest& guest, const std::string& name, const std::string& parent) {
  std::istringstream lines(guest.Exec({"ps", "-e", "-o", "pid=,ppid=,comm="}).output);
  std::map<std::string, std::string> names;
  std::vector<std::pair<std::string, std::string>> processes;  // name, parent's pid
  for (std::string pid, ppid, comm; lines >> pid >> ppid >> comm;) {
    names[pid] = comm;
    processes.emplace_back(comm, ppid);
  }
  int count = 0;
  for (const auto& [comm, ppid] : processes) count += comm == name && names[ppid] == parent;
  return count;
}

// Debian's runit holds a real runsvdir, runsv and sv. In a guest laid out as Void Linux ships it, runsvdir
// on /etc/runit/runsvdir/default starts the agent that install enabled, under runsv; stop brings it down
// and runsv keeps it down, start brings it up again, and after uninstall no runsv is left for it.
TEST(ServiceE2eTest, RealRunitSupervisesTheInstalledAgent) {
  SKIP_WITHOUT_SANDBOX();
  using std::chrono::seconds;
  const std::string judge = std::string(DORVANE_JUDGES) + "/runit/usr/bin/";
  if (!HostFileText(judge + "runsvdir")) {
    ADD_FAILURE() << judge << "runsvdir is missing: tools/setup unpacks it";
    return;
  }
  SandboxGuest guest;
  guest.MakeDirectory("/etc/sv");
  guest.MakeDirectory("/etc/runit/runsvdir/default");
  // The guest gets its own copies, as the build may lie in a folder the guest covers.
  for (const std::string program : {"runsvdir", "runsv", "sv"}) {
    guest.WriteFile("/opt/runit/" + program, HostFileText(judge + program).value_or(""), 0755);
    guest.UseGuestProgram(program, "/opt/runit/" + program);
  }
  guest.RecordThenRun("sv");
  guest.StartServing();
  GuestRun runsvdir = guest.Exec(
      {"sh", "-c",
       "PATH=/dev/sandbox/bin:/dev/sandbox/first:$PATH runsvdir /etc/runit/runsvdir/default </dev/null "
       ">/tmp/runsvdir.log 2>&1 &"});
  ASSERT_EQ(runsvdir.status, 0) << runsvdir.errors;
  auto supervised = [&] { return CountUnder(guest, "dorvane", "runsv"); };
  auto log = [&] { return guest.ReadFile("/tmp/runsvdir.log").value_or(""); };
  auto status = [&] { return guest.Exec({"/opt/runit/sv", "status", "/etc/sv/dorvane"}).output; };

  GuestRun install = guest.Run({"install"});
  EXPECT_EQ(install.output, kInstalled);
  EXPECT_EQ(guest.ReadFile("/etc/sv/dorvane/run"), kRunitRun);
  EXPECT_EQ(guest.FileMode("/etc/sv/dorvane/run"), 0755u);
  EXPECT_EQ(guest.Snapshot("/etc/runit/runsvdir/default"),
            (std::vector<std::pair<std::string, std::string>>{
                {"/etc/runit/runsvdir/default/dorvane", "-> /etc/sv/dorvane"}}));
  ASSERT_TRUE(guest.WaitFor([&] { return supervised() == 1; }, seconds(20))) << log();
  EXPECT_TRUE(status().starts_with("run: /etc/sv/dorvane: ")) << status();
  EXPECT_EQ(guest.Run({"install"}).output, "Install service error:Init already exists: /etc/sv/dorvane\n\n");

  EXPECT_EQ(guest.Run({"stop"}).output, kStopped);
  EXPECT_TRUE(guest.WaitFor([&] { return supervised() == 0; }, seconds(10))) << log();
  // runsv starts a service that ended on its own again after a second; one brought down stays down.
  EXPECT_FALSE(guest.WaitFor([&] { return supervised() != 0; }, seconds(3)));
  EXPECT_TRUE(status().starts_with("down: /etc/sv/dorvane: ")) << status();

  EXPECT_EQ(guest.Run({"start"}).output, kStarted);
  EXPECT_TRUE(guest.WaitFor([&] { return supervised() == 1; }, seconds(10))) << log();

  EXPECT_EQ(guest.Run({"uninstall"}).output, kUninstalled);
  EXPECT_EQ(guest.Snapshot("/etc/sv"), (std::vector<std::pair<std::string, std::string>>{}));
  EXPECT_EQ(guest.Snapshot("/etc/runit/runsvdir/default"), (std::vector<std::pair<std::string, std::string>>{}));
  EXPECT_TRUE(guest.WaitFor([&] { return CountUnder(guest, "runsv", "runsvdir") == 0 && supervised() == 0; },
                            seconds(20)))
      << log();
  // Its shell has ended: it runs under the guest's process 1.
  EXPECT_EQ(CountUnder(guest, "runsvdir", "init"), 1) << log();

  std::vector<std::string> svCalls;
  for (const std::string& call : guest.CallTexts()) {
    if (call.starts_with("sv ")) svCalls.push_back(call);
  }
  EXPECT_EQ(svCalls, (std::vector<std::string>{"sv down /etc/sv/dorvane", "sv up /etc/sv/dorvane",
                                               "sv -v down /etc/sv/dorvane"}));
  EXPECT_EQ(guest.StopServing(), 0);
}

using Snapshot = std::vector<std::pair<std::string, std::string>>;

// A systemd image being built in a chroot-like guest whose process 1 is no init (a container build's
// shell, with or without its own /proc): install leaves exactly the unit and the link `systemctl enable`
// makes, which this machine's systemctl, offline, takes as enabled; start fails, as nothing runs to start
// it; uninstall leaves nothing.
TEST(ServiceE2eTest, SystemdImageGetsTheUnitAndItsEnablementLink) {
  SKIP_WITHOUT_SANDBOX();
  if (!HostFileText("/lib/systemd/systemd")) GTEST_SKIP() << "no systemd here to lead /sbin/init to";
  for (bool proc : {true, false}) {
    SCOPED_TRACE(proc ? "its own /proc" : "nothing mounted");
    SandboxGuest guest;
    guest.SetInitName("sh");
    if (!proc) guest.UnmountProc();
    guest.MakeLink("/lib/systemd/systemd", "/sbin/init");
    guest.MakeDirectory("/etc/systemd/system");

    GuestRun install = guest.Run({"install"});
    EXPECT_EQ(install.output, kInstalled);
    EXPECT_EQ(install.status, 0);
    EXPECT_EQ(guest.Snapshot("/etc/systemd"),
              (Snapshot{{"/etc/systemd/system/dorvane.service", "0644 " + std::string(kSystemdUnit)},
                        {"/etc/systemd/system/multi-user.target.wants/dorvane.service",
                         "-> /etc/systemd/system/dorvane.service"}}));
    EXPECT_EQ(guest.FileMode("/etc/systemd/system/multi-user.target.wants"), 0755u);
    ProgramResult judged =
        RunTool("systemctl", {"--root=" + guest.Folder() + "/root", "is-enabled", "dorvane.service"});
    EXPECT_EQ(judged.exitStatus, 0);
    EXPECT_EQ(judged.output, "enabled\n");

    GuestRun start = guest.Run({"start"});
    EXPECT_EQ(start.output, "Start service error:systemd is not running\n\n");
    EXPECT_EQ(start.status, 1);

    GuestRun uninstall = guest.Run({"uninstall"});
    EXPECT_EQ(uninstall.output, kUninstalled);
    EXPECT_EQ(guest.Snapshot("/etc/systemd"), Snapshot{});
    EXPECT_EQ(guest.CallTexts(), std::vector<std::string>{});
  }
}

// A registration that fails leaves no file: without /proc and started by a bare name the agent cannot
// learn its path; a folder that refuses the file refuses it before anything else is made.
TEST(ServiceE2eTest, FailedRegistrationLeavesNothing) {
  SKIP_WITHOUT_SANDBOX();
  {
    SandboxGuest guest;
    guest.SetInitName("sh");
    guest.UnmountProc();
    guest.StartAgentAs("dorvane");
    guest.MakeLink("/lib/systemd/systemd", "/sbin/init");
    guest.MakeDirectory("/etc/systemd/system");
    GuestRun install = guest.Run({"install"});
    EXPECT_EQ(install.output, "Install service error:readlink /proc/self/exe: no such file or directory\n\n");
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(guest.Snapshot("/etc/systemd"), Snapshot{});
    EXPECT_EQ(guest.CallTexts(), std::vector<std::string>{});
  }
  {
    SandboxGuest guest;
    guest.MakeDirectory("/run/systemd/system");
    guest.MakeDirectory("/etc/systemd/system");
    guest.MakeReadOnly("/etc/systemd/system");
    GuestRun install = guest.Run({"install"});
    EXPECT_EQ(install.output,
              "Install service error:open /etc/systemd/system/dorvane.service: read-only file system\n\n");
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(guest.Snapshot("/etc/systemd"), Snapshot{});
    EXPECT_EQ(guest.CallTexts(), std::vector<std::string>{});
  }
}

// A System V guest as Debian has it: the real update-rc.d and insserv take the agent's script, put it in
// the boot's order files and link it into the run levels by its header; uninstall takes all that away.
TEST(ServiceE2eTest, SysVScriptIsOrderedByTheGuestsOwnInsserv) {
  SKIP_WITHOUT_SANDBOX();
  const std::string judge = std::string(DORVANE_JUDGES) + "/insserv/";
  std::optional<std::string> insserv = HostFileText(judge + "sbin/insserv");
  if (!insserv || !HostFileText("/usr/sbin/update-rc.d")) {
    ADD_FAILURE() << judge << "sbin/insserv or update-rc.d is missing: tools/setup unpacks the first";
    return;
  }
  SandboxGuest guest;
  guest.WriteFile("/sbin/insserv", *insserv, 0755);
  guest.WriteEtc("insserv.conf", HostFileText(judge + "etc/insserv.conf").value_or(""));
  guest.MakeDirectory("/etc/insserv.conf.d");
  guest.MakeDirectory("/etc/init.d");
  for (const char* level : {"0", "1", "2", "3", "4", "5", "6", "S"}) {
    guest.MakeDirectory(std::string("/etc/rc") + level + ".d");
  }
  guest.RecordThenRun("update-rc.d");

  GuestRun install = guest.Run({"install"});
  EXPECT_EQ(install.output, kInstalled);
  EXPECT_EQ(install.status, 0);
  Snapshot links;
  for (const char* level : {"0", "1", "2", "3", "4", "5", "6"}) {
    for (const auto& entry : guest.Snapshot(std::string("/etc/rc") + level + ".d")) links.push_back(entry);
  }
  EXPECT_EQ(links, (Snapshot{{"/etc/rc0.d/K01dorvane", "-> ../init.d/dorvane"},
                             {"/etc/rc1.d/K01dorvane", "-> ../init.d/dorvane"},
                             {"/etc/rc2.d/S01dorvane", "-> ../init.d/dorvane"},
                             {"/etc/rc3.d/S01dorvane", "-> ../init.d/dorvane"},
                             {"/etc/rc4.d/S01dorvane", "-> ../init.d/dorvane"},
                             {"/etc/rc5.d/S01dorvane", "-> ../init.d/dorvane"},
                             {"/etc/rc6.d/K01dorvane", "-> ../init.d/dorvane"}}));
  // The order files the boot's rc starts services from.
  EXPECT_NE(guest.ReadFile("/etc/init.d/.depend.start").value_or("").find("dorvane"), std::string::npos);
  EXPECT_NE(guest.ReadFile("/etc/init.d/.depend.stop").value_or("").find("dorvane"), std::string::npos);

  GuestRun uninstall = guest.Run({"uninstall"});
  EXPECT_EQ(uninstall.output, kUninstalled);
  EXPECT_EQ(uninstall.status, 0);
  for (const char* level : {"0", "1", "2", "3", "4", "5", "6"}) {
    EXPECT_EQ(guest.Snapshot(std::string("/etc/rc") + level + ".d"), Snapshot{}) << level;
  }
  EXPECT_EQ(guest.ReadFile("/etc/init.d/.depend.start").value_or("").find("dorvane"), std::string::npos);
  std::vector<std::string> toolCalls;
  for (const std::string& call : guest.CallTexts()) {
    if (call.starts_with("update-rc.d")) toolCalls.push_back(call);
  }
  EXPECT_EQ(toolCalls, (std::vector<std::string>{"update-rc.d dorvane defaults", "update-rc.d dorvane remove"}));
}

}  // namespace
}  // namespace dorvane
