#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <optional>

#include <gtest/gtest.h>

#include "linux/service/commands.h"
#include "linux/service/service.h"
#include "linux/service/test_installed_files.h"
#include "linux/service/test_support.h"
#include "linux/service/unit_files.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The agent's executable exists in the guest; the umask is fixed so final modes can be asserted.
class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.WriteFile(kExecutable, "agent");
    umask_.emplace(027);
  }

  Service Make(InitSystem init) { return Service(kConfig, init); }

  FakeSystem fake_;
  ScopedSystem scoped_{fake_};
  std::optional<ScopedUmask> umask_;
};

// Install writes each init system's file whole, with its final mode, and runs exactly its commands.
// Under umask 0 the final mode is the one requested at creation.
TEST_F(RegistrationTest, InstallWritesTheFileAndRunsTheCommands) {
  struct Case {
    const char* name;
    InitSystem init;
    std::string initctlOutput;
    std::string path;
    std::string text;
    unsigned mode;
    std::vector<Command> commands;
    mode_t umask = 027;
  } cases[] = {
      {"systemd", InitSystem::kSystemd, "", "/etc/systemd/system/dorvane.service", kSystemdUnit, 0640,
       {Program("systemctl", {"enable", "dorvane.service"}), Program("systemctl", {"daemon-reload"})}},
      {"Upstart 1.12.1", InitSystem::kUpstart, "initctl (upstart 1.12.1)\nCopyright\n", "/etc/init/dorvane.conf",
       kUpstartJobWithKill, 0640, {Program("/sbin/initctl", {"--version"})}},
      {"Upstart 0.6.5", InitSystem::kUpstart, "initctl (upstart 0.6.5)\n", "/etc/init/dorvane.conf",
       ReplaceAll(kUpstartJobWithKill, "kill signal INT\n", "\n"), 0640, {Program("/sbin/initctl", {"--version"})}},
      {"Upstart 0.6.6", InitSystem::kUpstart, "initctl (upstart 0.6.6)\n", "/etc/init/dorvane.conf",
       kUpstartJobWithKill, 0640, {Program("/sbin/initctl", {"--version"})}},
      {"Upstart version unknown", InitSystem::kUpstart, "initctl (upstart 0.6)\n", "/etc/init/dorvane.conf",
       kUpstartJobWithKill, 0640, {Program("/sbin/initctl", {"--version"})}},
      {"OpenRC", InitSystem::kOpenRC, "", "/etc/init.d/dorvane", kOpenRCScript, 0755,
       {Program("rc-update", {"add", "dorvane"})}},
      {"System V", InitSystem::kSysV, "", "/etc/init.d/dorvane", kSysVScript, 0755, {}},
      {"runit", InitSystem::kRunit, "", "/etc/sv/dorvane/run", kRunitRun, 0755, {}},
      {"systemd under umask 0", InitSystem::kSystemd, "", "/etc/systemd/system/dorvane.service", kSystemdUnit, 0644,
       {Program("systemctl", {"enable", "dorvane.service"}), Program("systemctl", {"daemon-reload"})}, 0},
      {"Upstart under umask 0", InitSystem::kUpstart, "initctl (upstart 1.12.1)\n", "/etc/init/dorvane.conf",
       kUpstartJobWithKill, 0666, {Program("/sbin/initctl", {"--version"})}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedUmask umask(c.umask);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(kExecutable, "agent");
    fake.MakeDir("/etc/systemd/system");
    fake.MakeDir("/etc/init");
    fake.MakeDir("/etc/init.d");
    fake.MakeDir("/etc/sv");
    fake.MakeDir("/etc/runit/runsvdir/default");
    fake.onRun = InitctlPrints(c.initctlOutput);

    EXPECT_EQ(Make(c.init).Install(), std::nullopt);
    EXPECT_EQ(fake.FileText(c.path), c.text);
    EXPECT_EQ(fake.Mode(c.path), c.mode);
    EXPECT_EQ(fake.commands, c.commands);
  }
}

// A space in the executable's path becomes "\x20" in the systemd unit and the OpenRC command only.
TEST_F(RegistrationTest, SpaceInExecutablePathIsEscapedOnlyWhereSystemdAndOpenRCNeedIt) {
  const std::string spaced = "/opt/ostrilan agent/dorvane";
  struct Case {
    InitSystem init;
    std::string path;
    std::string text;
  } cases[] = {
      {InitSystem::kSystemd, "/etc/systemd/system/dorvane.service",
       ReplaceAll(kSystemdUnit, kExecutable, "/opt/ostrilan\\x20agent/dorvane")},
      {InitSystem::kUpstart, "/etc/init/dorvane.conf", ReplaceAll(kUpstartJobWithKill, kExecutable, spaced)},
      {InitSystem::kOpenRC, "/etc/init.d/dorvane", ReplaceAll(kOpenRCScript, kExecutable, "/opt/ostrilan\\x20agent/dorvane")},
      {InitSystem::kSysV, "/etc/init.d/dorvane", ReplaceAll(kSysVScript, kExecutable, spaced)},
      {InitSystem::kRunit, "/etc/sv/dorvane/run", ReplaceAll(kRunitRun, kExecutable, spaced)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(spaced, "agent");
    fake.executablePath = spaced;
    fake.MakeDir("/etc/systemd/system");
    fake.MakeDir("/etc/init");
    fake.MakeDir("/etc/init.d");
    fake.MakeDir("/etc/sv");
    fake.MakeDir("/etc/runit/runsvdir/default");
    fake.onRun = InitctlPrints("initctl (upstart 1.12.1)\n");

    EXPECT_EQ(Make(c.init).Install(), std::nullopt);
    EXPECT_EQ(fake.FileText(c.path), c.text);
  }
}

// The path written is the executable's with its symbolic links resolved.
TEST_F(RegistrationTest, ExecutablePathIsResolved) {
  fake_.MakeSymlink("../../opt/dorvane", "/usr/local/agent");
  fake_.executablePath = "/usr/local/agent/dorvane";
  fake_.MakeDir("/etc/systemd/system");

  EXPECT_EQ(Make(InitSystem::kSystemd).Install(), std::nullopt);
  EXPECT_EQ(fake_.FileText("/etc/systemd/system/dorvane.service"), kSystemdUnit);
}

// System V install links the script into the run levels in order, passing over a missing directory.
TEST_F(RegistrationTest, SysVInstallMakesTheRunLevelLinks) {
  for (const char* dir : {"/etc/init.d", "/etc/rc0.d", "/etc/rc1.d", "/etc/rc3.d", "/etc/rc4.d", "/etc/rc5.d",
                          "/etc/rc6.d"}) {
    fake_.MakeDir(dir);
  }
  fake_.MakeSymlink("/somewhere/else", "/etc/rc0.d/K02dorvane");
  Service service = Make(InitSystem::kSysV);

  EXPECT_EQ(service.Install(), std::nullopt);

  EXPECT_EQ(service.RunLevelLinks(),
            (std::vector<std::string>{"/etc/rc2.d/S50dorvane", "/etc/rc3.d/S50dorvane", "/etc/rc4.d/S50dorvane",
                                      "/etc/rc5.d/S50dorvane", "/etc/rc0.d/K02dorvane", "/etc/rc1.d/K02dorvane",
                                      "/etc/rc6.d/K02dorvane"}));
  std::vector<std::string> targets;
  for (const std::string& link : service.RunLevelLinks()) targets.push_back(fake_.LinkTarget(link).value_or(""));
  EXPECT_EQ(targets, (std::vector<std::string>{"", "/etc/init.d/dorvane", "/etc/init.d/dorvane", "/etc/init.d/dorvane",
                                               "/somewhere/else", "/etc/init.d/dorvane", "/etc/init.d/dorvane"}));
  EXPECT_EQ(fake_.commands, std::vector<Command>{});
}

// runit install makes the service folder, its run script, and only then the link that enables it; a
// folder already there stops it before anything changes, and a link that cannot be made is its error,
// the folder staying.
TEST_F(RegistrationTest, RunitInstallEnablesTheCompleteFolder) {
  fake_.MakeDir("/etc/sv");
  fake_.MakeDir("/etc/runit/runsvdir/default");
  EXPECT_EQ(Make(InitSystem::kRunit).Install(), std::nullopt);
  EXPECT_EQ(fake_.Mode("/etc/sv/dorvane"), 0755u);
  EXPECT_EQ(fake_.FileText("/etc/sv/dorvane/run"), kRunitRun);
  EXPECT_EQ(fake_.LinkTarget("/etc/runit/runsvdir/default/dorvane"), "/etc/sv/dorvane");

  fake_.WriteFile("/etc/sv/dorvane/run", "theirs");
  fake_.Delete("/etc/runit/runsvdir/default/dorvane");
  EXPECT_EQ(Make(InitSystem::kRunit).Install(), "Init already exists: /etc/sv/dorvane");
  EXPECT_EQ(fake_.FileText("/etc/sv/dorvane/run"), "theirs");
  EXPECT_FALSE(fake_.Exists("/etc/runit/runsvdir/default/dorvane"));

  fake_.Delete("/etc/sv/dorvane");
  fake_.Delete("/etc/runit");
  EXPECT_EQ(Make(InitSystem::kRunit).Install(),
            "symlink /etc/runit/runsvdir/default/dorvane: no such file or directory");
  EXPECT_EQ(fake_.FileText("/etc/sv/dorvane/run"), kRunitRun);
  EXPECT_EQ(fake_.commands, std::vector<Command>{});
}

// Anything at the service file's path stops install before it changes anything or runs a command.
TEST_F(RegistrationTest, InstallRefusesAnExistingServiceFile) {
  fake_.WriteFile("/etc/init.d/dorvane", "theirs");
  fake_.MakeDir("/etc/systemd/system/dorvane.service");
  fake_.MakeSymlink("../planted", "/etc/init/dorvane.conf");  // dangling: /etc/planted is missing
  struct Case {
    InitSystem init;
    std::string error;
  } cases[] = {
      {InitSystem::kSystemd, "Init already exists: /etc/systemd/system/dorvane.service"},
      {InitSystem::kOpenRC, "Init already exists: /etc/init.d/dorvane"},
      {InitSystem::kSysV, "Init already exists: /etc/init.d/dorvane"},
      {InitSystem::kUpstart, "open /etc/init/dorvane.conf: file exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Make(c.init).Install(), c.error);
  }
  EXPECT_EQ(fake_.FileText("/etc/init.d/dorvane"), "theirs");
  EXPECT_FALSE(fake_.Exists("/etc/planted"));
  EXPECT_FALSE(fake_.Exists("/etc/rc2.d/S50dorvane"));
  EXPECT_EQ(fake_.commands, std::vector<Command>{});
}

// Install learns the executable's path and makes every check that can fail before it makes a file:
// a failure there leaves nothing. Without /proc the absolute path the agent was started by serves.
TEST_F(RegistrationTest, InstallFailuresBeforeTheFirstFileLeaveNothing) {
  struct Case {
    const char* name;
    InitSystem init;
    std::optional<std::string> executablePath;
    std::string startedAs;
    std::string error;
  } cases[] = {
      {"no /proc, started by a bare name", InitSystem::kSysV, std::nullopt, "dorvane",
       "readlink /proc/self/exe: no such file or directory"},
      {"no /proc, started by a relative path", InitSystem::kRunit, std::nullopt, "opt/dorvane/dorvane",
       "readlink /proc/self/exe: no such file or directory"},
      {"no /proc, started by a path that leads nowhere", InitSystem::kSystemd, std::nullopt, "/usr/bin/dorvane",
       "resolve /usr/bin/dorvane: cannot resolve symbolic links"},
      {"executable deleted", InitSystem::kOpenRC, "/opt/dorvane/deleted", "",
       "resolve /opt/dorvane/deleted: cannot resolve symbolic links"},
      {"folder missing", InitSystem::kUpstart, "/opt/dorvane/dorvane", "",
       "open /etc/init/dorvane.conf: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(kExecutable, "agent");
    for (const char* folder : {"/etc/systemd/system", "/etc/init.d", "/etc/rc2.d", "/etc/sv",
                               "/etc/runit/runsvdir/default"}) {
      fake.MakeDir(folder);
    }
    fake.executablePath = c.executablePath;
    fake.startedAs = c.startedAs;

    EXPECT_EQ(Make(c.init).Install(), c.error);
    for (const char* path : {"/etc/systemd/system/dorvane.service", "/etc/init.d/dorvane", "/etc/init/dorvane.conf",
                             "/etc/sv/dorvane", "/etc/rc2.d/S50dorvane", "/etc/runit/runsvdir/default/dorvane"}) {
      EXPECT_FALSE(fake.Exists(path)) << path;
    }
    EXPECT_EQ(fake.commands, std::vector<Command>{});
  }

  // An unwritable folder refuses the file itself: nothing is made, nothing runs.
  fake_.MakeDir("/etc/init.d");
  fake_.unwritableFolders["/etc/init.d"] = EROFS;
  EXPECT_EQ(Make(InitSystem::kSysV).Install(), "open /etc/init.d/dorvane: read-only file system");
  EXPECT_FALSE(fake_.Exists("/etc/init.d/dorvane"));
  EXPECT_EQ(fake_.commands, std::vector<Command>{});
}

// Without /proc (a chroot with nothing mounted) the absolute path the agent was started by serves, its
// links resolved.
TEST_F(RegistrationTest, WithoutProcTheAbsoluteStartingPathServes) {
  fake_.MakeDir("/etc/systemd/system");
  fake_.MakeSymlink(kExecutable, "/usr/sbin/dorvane");
  fake_.executablePath = std::nullopt;
  fake_.startedAs = "/usr/sbin/dorvane";

  EXPECT_EQ(Make(InitSystem::kSystemd).Install(), std::nullopt);
  EXPECT_EQ(fake_.FileText("/etc/systemd/system/dorvane.service"), kSystemdUnit);
}

// In an image being built nothing runs to enable, reload or start the service: systemd's unit gets
// the link `systemctl enable` makes, OpenRC names the run level the image boots into, and start fails.
// Uninstall undoes the same way.
TEST_F(RegistrationTest, ImageBeingBuiltGetsTheRegistrationItBootsWith) {
  struct Case {
    const char* name;
    InitSystem init;
    std::string path;
    std::string link;  // with its target after " -> "
    std::vector<Command> install;
    std::vector<Command> uninstall;
  } cases[] = {
      {"systemd", InitSystem::kSystemd, "/etc/systemd/system/dorvane.service",
       "/etc/systemd/system/multi-user.target.wants/dorvane.service -> /etc/systemd/system/dorvane.service", {}, {}},
      {"OpenRC", InitSystem::kOpenRC, "/etc/init.d/dorvane", "", {Program("rc-update", {"add", "dorvane", "default"})},
       {Program("rc-update", {"delete", "dorvane", "default"})}},
      {"runit", InitSystem::kRunit, "/etc/sv/dorvane/run", "/etc/runit/runsvdir/default/dorvane -> /etc/sv/dorvane",
       {}, {Program("sv", {"-v", "down", "/etc/sv/dorvane"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(kExecutable, "agent");
    for (const char* folder : {"/etc/systemd/system", "/etc/init.d", "/etc/sv", "/etc/runit/runsvdir/default"}) {
      fake.MakeDir(folder);
    }
    Service image(kConfig, c.init, false);

    EXPECT_EQ(image.Install(), std::nullopt);
    EXPECT_TRUE(fake.Exists(c.path));
    if (!c.link.empty()) {
      const size_t arrow = c.link.find(" -> ");
      EXPECT_EQ(fake.LinkTarget(c.link.substr(0, arrow)), c.link.substr(arrow + 4));
    }
    EXPECT_EQ(fake.commands, c.install);
    EXPECT_EQ(image.Start(), std::string(InitSystemName(c.init)) + " is not running");
    EXPECT_EQ(fake.commands, c.install);

    fake.commands.clear();
    EXPECT_EQ(image.Uninstall(), std::nullopt);
    EXPECT_FALSE(fake.Exists(c.path));
    if (!c.link.empty()) {
      EXPECT_EQ(fake.LinkTarget(c.link.substr(0, c.link.find(" -> "))), std::nullopt);
    }
    EXPECT_EQ(fake.commands, c.uninstall);
  }

  // The wants folder is made where the image has none yet; a unit disabled by hand uninstalls all the same.
  fake_.MakeDir("/etc/systemd/system");
  Service image(kConfig, InitSystem::kSystemd, false);
  EXPECT_EQ(image.Install(), std::nullopt);
  EXPECT_EQ(fake_.Mode("/etc/systemd/system/multi-user.target.wants"), 0755u);
  fake_.Delete("/etc/systemd/system/multi-user.target.wants/dorvane.service");
  EXPECT_EQ(image.Uninstall(), std::nullopt);
  EXPECT_FALSE(fake_.Exists("/etc/systemd/system/dorvane.service"));
}

// Where the guest has update-rc.d, System V registration goes through it, so the boot's order files
// know the service: no links by hand, and the tool undoes it once the script is gone.
TEST_F(RegistrationTest, SysVRegistersThroughUpdateRcDWhereTheGuestHasIt) {
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "image");
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(kExecutable, "agent");
    for (const char* level : {"0", "1", "2", "3", "4", "5", "6"}) fake.MakeDir(std::string("/etc/rc") + level + ".d");
    fake.MakeDir("/etc/init.d");
    fake.programsOnPath.insert("update-rc.d");
    bool scriptThere = false;
    fake.onRun = [&](const Command&) {
      scriptThere = fake.Exists("/etc/init.d/dorvane");
      return Exited(0);
    };
    Service service(kConfig, InitSystem::kSysV, running);

    EXPECT_EQ(service.Install(), std::nullopt);
    EXPECT_EQ(fake.FileText("/etc/init.d/dorvane"), kSysVScript);
    EXPECT_EQ(fake.Mode("/etc/init.d/dorvane"), 0755u);
    EXPECT_TRUE(scriptThere);
    for (const std::string& link : service.RunLevelLinks()) EXPECT_FALSE(fake.Exists(link)) << link;
    EXPECT_EQ(fake.commands, std::vector<Command>{Program("update-rc.d", {"dorvane", "defaults"})});

    fake.commands.clear();
    EXPECT_EQ(service.Uninstall(), std::nullopt);
    EXPECT_FALSE(scriptThere);
    EXPECT_EQ(fake.commands, std::vector<Command>{Program("update-rc.d", {"dorvane", "remove"})});
  }

  // A refusal is the install's error; the script stays for the next attempt to find.
  fake_.MakeDir("/etc/init.d");
  fake_.programsOnPath.insert("update-rc.d");
  fake_.onRun = [](const Command&) { return Exited(1); };
  EXPECT_EQ(Make(InitSystem::kSysV).Install(), "exit status 1");
  EXPECT_TRUE(fake_.Exists("/etc/init.d/dorvane"));
}

// Files may grow to `bytes` while it lives, so that a write past them fails instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_;
  sighandler_t previousHandler_;
};

// The OpenRC script is made executable before its content is written, the System V script only after
// it: a write that fails part way leaves the first executable and the second not, and neither linked.
// runsv would start runit's run script as soon as it is enabled, so it is made executable and linked
// only once whole.
TEST_F(RegistrationTest, ScriptModeIsSetBeforeOrAfterTheContent) {
  struct Case {
    InitSystem init;
    std::string path;
    std::string text;
    unsigned mode;
    std::string link;
  } cases[] = {
      {InitSystem::kOpenRC, "/etc/init.d/dorvane", kOpenRCScript, 0755, "/etc/rc2.d/S50dorvane"},
      {InitSystem::kSysV, "/etc/init.d/dorvane", kSysVScript, 0640, "/etc/rc2.d/S50dorvane"},
      {InitSystem::kRunit, "/etc/sv/dorvane/run", kRunitRun, 0640, "/etc/runit/runsvdir/default/dorvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(kExecutable, "agent");
    fake.MakeDir("/etc/init.d");
    fake.MakeDir("/etc/rc2.d");
    fake.MakeDir("/etc/sv");
    fake.MakeDir("/etc/runit/runsvdir/default");

    ServiceError error;
    {
      FileSizeLimit limit(64);
      error = Make(c.init).Install();
    }
    EXPECT_EQ(error, "write " + c.path + ": file too large");  // the system's reason
    EXPECT_EQ(fake.FileText(c.path), c.text.substr(0, 64));
    EXPECT_EQ(fake.Mode(c.path), c.mode);
    EXPECT_FALSE(fake.Exists(c.link));
    EXPECT_EQ(fake.commands, std::vector<Command>{});
  }
}

// A failing manager command ends install with its outcome; later commands do not run and the file stays.
TEST_F(RegistrationTest, InstallStopsAtTheFirstFailingCommand) {
  fake_.MakeDir("/etc/systemd/system");
  fake_.onRun = [](const Command&) { return Exited(1); };

  EXPECT_EQ(Make(InitSystem::kSystemd).Install(), "exit status 1");
  EXPECT_EQ(fake_.commands, std::vector<Command>{Program("systemctl", {"enable", "dorvane.service"})});
  EXPECT_EQ(fake_.FileText("/etc/systemd/system/dorvane.service"), kSystemdUnit);
}

// Uninstall runs each init system's commands and removes its file, in the order each one needs.
TEST_F(RegistrationTest, UninstallRemovesTheFileAndRunsTheCommands) {
  struct Case {
    const char* name;
    InitSystem init;
    std::string path;
    std::vector<Command> commands;
  } cases[] = {
      {"systemd", InitSystem::kSystemd, "/etc/systemd/system/dorvane.service",
       {Program("systemctl", {"disable", "dorvane.service"})}},
      {"Upstart", InitSystem::kUpstart, "/etc/init/dorvane.conf", {}},
      {"OpenRC", InitSystem::kOpenRC, "/etc/init.d/dorvane", {Program("rc-update", {"delete", "dorvane"})}},
      {"System V", InitSystem::kSysV, "/etc/init.d/dorvane", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(c.path, "installed");
    fake.MakeSymlink("/etc/init.d/dorvane", "/etc/rc2.d/S50dorvane");

    EXPECT_EQ(Make(c.init).Uninstall(), std::nullopt);
    EXPECT_FALSE(fake.Exists(c.path));
    EXPECT_TRUE(fake.Exists("/etc/rc2.d/S50dorvane"));
    EXPECT_EQ(fake.commands, c.commands);
  }
}

// runit uninstall brings the agent down, removes the link and then the folder with what runsv and an
// administrator put in it, following no link; neither a failing sv, where no runsv supervises it, nor a
// link already gone stops it. With nothing installed it fails as a missing service file does.
TEST_F(RegistrationTest, RunitUninstallRemovesTheLinkThenTheFolder) {
  struct Case {
    const char* name;
    bool linked;
    int svStatus;
  } cases[] = {
      {"supervised", true, 0},
      {"not supervised", true, 1},
      {"disabled by hand", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile("/etc/sv/dorvane/run", kRunitRun);
    fake.WriteFile("/etc/sv/dorvane/down", "");
    for (const char* state : {"control", "lock", "ok", "pid", "stat", "status"}) {
      fake.WriteFile(std::string("/etc/sv/dorvane/supervise/") + state, "");
    }
    fake.WriteFile("/etc/sv/dorvane/log/run", "#!/bin/sh\nexec svlogd -tt /var/log/dorvane\n");
    fake.WriteFile("/etc/sv/dorvane/log/supervise/lock", "");
    fake.WriteFile("/run/runit/supervise.other/lock", "kept");
    fake.MakeSymlink("/run/runit/supervise.other", "/etc/sv/dorvane/log/main");
    fake.MakeDir("/etc/runit/runsvdir/default");
    if (c.linked) fake.MakeSymlink("/etc/sv/dorvane", "/etc/runit/runsvdir/default/dorvane");
    fake.onRun = [&c](const Command&) { return Exited(c.svStatus); };

    EXPECT_EQ(Make(InitSystem::kRunit).Uninstall(), std::nullopt);
    EXPECT_FALSE(fake.Exists("/etc/sv/dorvane"));
    EXPECT_TRUE(fake.Exists("/etc/sv"));
    EXPECT_EQ(fake.LinkTarget("/etc/runit/runsvdir/default/dorvane"), std::nullopt);
    EXPECT_EQ(fake.FileText("/run/runit/supervise.other/lock"), "kept");
    EXPECT_EQ(fake.commands, std::vector<Command>{Program("sv", {"-v", "down", "/etc/sv/dorvane"})});
  }

  fake_.MakeDir("/etc/sv");
  EXPECT_EQ(Make(InitSystem::kRunit).Uninstall(), "remove /etc/sv/dorvane: no such file or directory");
}

// An enabling link that cannot be removed ends uninstall with the system's error before anything else
// goes: the service stays whole and enabled, for a later uninstall to finish.
TEST_F(RegistrationTest, UninstallStopsWhereTheEnablingLinkStays) {
  struct Case {
    const char* name;
    InitSystem init;
    bool running;
    std::string link;
    std::string kept;
  } cases[] = {
      {"runit", InitSystem::kRunit, true, "/etc/runit/runsvdir/default/dorvane", "/etc/sv/dorvane/run"},
      {"systemd image", InitSystem::kSystemd, false, "/etc/systemd/system/multi-user.target.wants/dorvane.service",
       "/etc/systemd/system/dorvane.service"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    fake.WriteFile(c.kept, "installed");
    const std::string folder = c.link.substr(0, c.link.rfind('/'));
    fake.MakeSymlink(c.kept.substr(0, c.kept.rfind('/')), c.link);
    fake.unwritableFolders[folder] = EROFS;

    EXPECT_EQ(Service(kConfig, c.init, c.running).Uninstall(), "remove " + c.link + ": read-only file system");
    EXPECT_TRUE(fake.LinkTarget(c.link).has_value());
    EXPECT_EQ(fake.FileText(c.kept), "installed");
  }
}

// Uninstall stops at its first failure: a refused disable keeps the unit, a failed removal runs nothing.
TEST_F(RegistrationTest, UninstallFailures) {
  fake_.WriteFile("/etc/systemd/system/dorvane.service", "installed");
  fake_.onRun = [](const Command&) { return Exited(5); };
  EXPECT_EQ(Make(InitSystem::kSystemd).Uninstall(), "exit status 5");
  EXPECT_TRUE(fake_.Exists("/etc/systemd/system/dorvane.service"));

  EXPECT_EQ(Make(InitSystem::kOpenRC).Uninstall(), "remove /etc/init.d/dorvane: no such file or directory");
  EXPECT_EQ(Make(InitSystem::kUpstart).Uninstall(), "remove /etc/init/dorvane.conf: no such file or directory");
  EXPECT_EQ(fake_.commands, std::vector<Command>{Program("systemctl", {"disable", "dorvane.service"})});
}

// Start and stop run the one command of each init system and touch no file.
TEST_F(RegistrationTest, StartAndStopRunOneCommand) {
  struct Case {
    InitSystem init;
    Command start;
    Command stop;
  } cases[] = {
      {InitSystem::kSystemd, Program("systemctl", {"start", "dorvane.service"}),
       Program("systemctl", {"stop", "dorvane.service"})},
      {InitSystem::kUpstart, Program("initctl", {"start", "dorvane"}), Program("initctl", {"stop", "dorvane"})},
      {InitSystem::kOpenRC, Program("rc-service", {"dorvane", "start"}), Program("rc-service", {"dorvane", "stop"})},
      {InitSystem::kSysV, Program("service", {"dorvane", "start"}), Program("service", {"dorvane", "stop"})},
      {InitSystem::kRunit, Program("sv", {"up", "/etc/sv/dorvane"}), Program("sv", {"down", "/etc/sv/dorvane"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.program);
    fake_.commands.clear();
    Service service = Make(c.init);
    EXPECT_EQ(service.Start(), std::nullopt);
    EXPECT_EQ(service.Stop(), std::nullopt);
    EXPECT_EQ(fake_.commands, (std::vector<Command>{c.start, c.stop}));
  }
}

// runit's start waits, a second at a time and seven at most, for the runsv that runsvdir starts for a
// service enabled a moment ago: sv refuses the service until runsv has opened its control pipe. The
// other init systems start at once.
TEST_F(RegistrationTest, RunitStartWaitsForItsSupervisor) {
  struct Case {
    const char* name;
    int pipeAfter;  // sleeps before runsv opens the pipe; negative: never
    std::vector<int> sleeps;
  } cases[] = {
      {"supervised already", 0, {}},
      {"supervised after three seconds", 3, {1, 1, 1}},
      {"never supervised: sv is asked anyway and says why", -1, {1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.commands.clear();
    fake_.sleeps.clear();
    fake_.Remove("/etc/sv/dorvane/supervise/ok");
    auto openPipe = [&] { fake_.WriteFile("/etc/sv/dorvane/supervise/ok", ""); };
    if (c.pipeAfter == 0) openPipe();
    fake_.onSleep = [&](int) {
      if (static_cast<int>(fake_.sleeps.size()) == c.pipeAfter) openPipe();
    };
    EXPECT_EQ(Make(InitSystem::kRunit).Start(), std::nullopt);
    EXPECT_EQ(fake_.sleeps, c.sleeps);
    EXPECT_EQ(fake_.commands, std::vector<Command>{Program("sv", {"up", "/etc/sv/dorvane"})});
  }
  fake_.sleeps.clear();
  EXPECT_EQ(Make(InitSystem::kSysV).Start(), std::nullopt);
  EXPECT_EQ(fake_.sleeps, std::vector<int>{});
}

// How a manager command ended becomes the error text: status, signal name, or why it did not start.
TEST_F(RegistrationTest, CommandOutcomesBecomeErrorTexts) {
  struct Case {
    ProgramResult result;
    ServiceError error;
  } cases[] = {
      {Exited(0), std::nullopt},
      {Exited(3), "exit status 3"},
      {Exited(255), "exit status 255"},
      {Signaled(9), "signal: killed"},
      {Signaled(15), "signal: terminated"},
      {Signaled(11), "signal: segmentation fault"},
      {Signaled(6), "signal: aborted"},
      {Signaled(64), "signal: signal 64"},
      {NotStarted("no such file or directory"), "\"service\" failed: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.value_or("success"));
    fake_.onRun = [&c](const Command&) { return c.result; };
    EXPECT_EQ(Make(InitSystem::kSysV).Stop(), c.error);
  }
}

// The handle carries the recognised init system; only an empty service name refuses one.
TEST(NewServiceTest, RecognisesOnceAndRefusesAnEmptyName) {
  FakeSystem fake;
  ScopedSystem scoped(fake);
  fake.programsOnPath.insert("openrc-init");
  std::string error;
  std::optional<Service> service = NewService(kConfig, &error);
  ASSERT_TRUE(service);
  EXPECT_EQ(service->init(), InitSystem::kOpenRC);

  EXPECT_EQ(NewService({"", "x", "y"}, &error), std::nullopt);
  EXPECT_EQ(error, "no service name provided");
}

// Program names in "failed" texts are quoted with their specials escaped.
TEST(QuoteTextTest, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(QuoteText("rc-update"), "\"rc-update\"");
  EXPECT_EQ(QuoteText("a\"b\\c\n\t\x01\x7f\xc3\xa9"), "\"a\\\"b\\\\c\\n\\t\\x01\\x7f\xc3\xa9\"");
}

// The display name and the description go into the files as they are, text that looks like a
// placeholder of the file templates included.
TEST(ServiceFileTextTest, ValuesGoInAsTheyAre) {
  const ServiceConfig config = {"dorvane", "{{.name}} & \"co\"", "{{.executable}} <b>"};
  auto expected = [&config](const std::string& text) {
    return ReplaceAll(ReplaceAll(text, kConfig.displayName, config.displayName), kConfig.description,
                      config.description);
  };
  EXPECT_EQ(RenderSystemdUnit(config, kExecutable), expected(kSystemdUnit));
  EXPECT_EQ(RenderUpstartJob(config, kExecutable, std::nullopt), expected(kUpstartJobWithKill));
  EXPECT_EQ(RenderOpenRCScript(config, kExecutable), expected(kOpenRCScript));
  EXPECT_EQ(RenderSysVScript(config, kExecutable), expected(kSysVScript));
  EXPECT_EQ(RenderRunitRun(config, kExecutable), expected(kRunitRun));
}

// The Upstart version is read from the first match only, and anything but three numbers is unknown.
TEST(UpstartVersionTest, ParsesTheFirstMatch) {
  struct Case {
    const char* output;
    std::optional<UpstartVersion> version;
  } cases[] = {
      {"initctl (upstart 1.12.1)\n", UpstartVersion{1, 12, 1}},
      {"initctl (upstart 0.6.5)", UpstartVersion{0, 6, 5}},
      {"banner\ninitctl (upstart 1.5.0)\ninitctl (upstart 0.6.5)\n", UpstartVersion{1, 5, 0}},
      {"initctl (upstart 1.12)\ninitctl (upstart 0.6.5)\n", UpstartVersion{0, 6, 5}},
      {"initctl (upstart 1-2-3)", std::nullopt},
      {"initctl (upstart 12345)", std::nullopt},
      {"initctl (upstart 1.2.3.4)", std::nullopt},
      {"initctl (upstart 99999999999.0.0)", std::nullopt},
      {"initctl (upstart 1.\n.3)", std::nullopt},
      {"upstart 1.2.3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(ParseUpstartVersion(c.output), c.version);
  }
}

}  // namespace
}  // namespace dorvane
