/*
 * Checks which init system is recognised, and whether one is running, from signs laid out in a
 * fake guest. A row's function puts files, folders, links or program output into a new fake, and
 * one recognition call then reads them through the system interface. The first table also compares
 * the commands run, so a sign that settles the matter early must spare the later ones. The second
 * adds what /sbin/init leads to and the running flag. The last test needs no guest and checks the
 * keys of the init rows themselves.
 */
#include "linux/service/recognition.h"

#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "linux/service/init_rows.h"
#include "linux/service/test_support.h"
#include "tests/support/fake_system.h"

namespace dorvane {
namespace {

// The first init system whose signs hold is recognised; a sign that cannot be checked does not hold.
TEST(RecognitionTest, TriesSystemdUpstartOpenRCRunitThenSysV) {
  struct Case {
    const char* name;
    // Gets an empty fake and adds the signs. No row of this table makes /sbin/init, so the signs
    // decide even where nothing counts as running.
    std::function<void(FakeSystem&)> guest;
    InitSystem init;
    // The exact commands expected, in order; an empty list means that recognition must decide
    // without running a program.
    std::vector<Command> commands;
  } cases[] = {
      {"systemd run directory", [](FakeSystem& f) { f.MakeDir("/run/systemd/system"); }, InitSystem::kSystemd, {}},
      {"process 1 named systemd", [](FakeSystem& f) { f.WriteFile("/proc/1/comm", "systemd\n"); },
       InitSystem::kSystemd, {}},
      {"process 1 name padded", [](FakeSystem& f) { f.WriteFile("/proc/1/comm", " \r\nsystemd \r\n"); },
       InitSystem::kSystemd, {}},
      {"process 1 named otherwise", [](FakeSystem& f) { f.WriteFile("/proc/1/comm", "systemd-x\n"); },
       InitSystem::kSysV, {}},
      {"process 1 name with a tab", [](FakeSystem& f) { f.WriteFile("/proc/1/comm", "\tsystemd\n"); },
       InitSystem::kSysV, {}},
      {"process 1 name unreadable", [](FakeSystem& f) { f.MakeDir("/proc/1/comm"); }, InitSystem::kSysV, {}},
      {"systemd before the others",
       [](FakeSystem& f) {
         // Signs of systemd, Upstart and OpenRC together: the run directory settles it, being the
         // sign of the first row tried.
         f.MakeDir("/run/systemd/system");
         f.WriteFile("/sbin/upstart-udev-bridge", "");
         f.programsOnPath.insert("openrc-init");
       },
       InitSystem::kSystemd, {}},
      {"Upstart udev bridge",
       [](FakeSystem& f) {
         // The bridge is enough by itself. initctl is there too, but must not be run once the
         // bridge is found, hence the empty command list.
         f.WriteFile("/sbin/upstart-udev-bridge", "");
         f.WriteFile("/sbin/initctl", "");
       },
       InitSystem::kUpstart, {}},
      {"initctl of Upstart",
       [](FakeSystem& f) {
         // Without the bridge, initctl has to be asked for its version, and its output must name
         // Upstart.
         f.WriteFile("/sbin/initctl", "");
         f.onRun = InitctlPrints("initctl (upstart 1.12.1)\n");
       },
       InitSystem::kUpstart, {Program("/sbin/initctl", {"--version"})}},
      {"initctl failing",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/initctl", "");
         // The text names Upstart, but the exit status is 1: what a failed command prints must not
         // count.
         f.onRun = [](const Command&) { return Exited(1, "initctl (upstart 1.12.1)\n"); };
       },
       InitSystem::kSysV, {Program("/sbin/initctl", {"--version"})}},
      {"initctl of another init",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/initctl", "");
         // Success is not enough either: this initctl exits well but names another init system.
         f.onRun = InitctlPrints("initctl (sysvinit) 2.96\n");
       },
       InitSystem::kSysV, {Program("/sbin/initctl", {"--version"})}},
      {"initctl not startable",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/initctl", "");
         // The attempt is still recorded as a command, though the program never started; the sign
         // does not hold and the search goes on to System V.
         f.onRun = [](const Command&) { return NotStarted("permission denied"); };
       },
       InitSystem::kSysV, {Program("/sbin/initctl", {"--version"})}},
      {"openrc-init on the search path", [](FakeSystem& f) { f.programsOnPath.insert("openrc-init"); },
       InitSystem::kOpenRC, {}},
      {"inittab of OpenRC",
       [](FakeSystem& f) { f.WriteFile("/etc/inittab", "id:3:initdefault:\n::sysinit:/sbin/openrc sysinit\n"); },
       InitSystem::kOpenRC, {}},
      {"inittab of another rc", [](FakeSystem& f) { f.WriteFile("/etc/inittab", "::sysinit:/etc/init.d/rcS\n"); },
       InitSystem::kSysV, {}},
      {"inittab words out of order",
       [](FakeSystem& f) { f.WriteFile("/etc/inittab", "::sysinit:sysinit openrc\nopenrc ::sysinit: sysinit\n"); },
       InitSystem::kSysV, {}},
      {"inittab words on two lines",
       [](FakeSystem& f) { f.WriteFile("/etc/inittab", "::sysinit:/sbin/openrc\nsysinit\n"); }, InitSystem::kSysV,
       {}},
      {"process 1 named runit", [](FakeSystem& f) { f.WriteFile("/proc/1/comm", "runit\n"); }, InitSystem::kRunit,
       {}},
      {"runit's services folder, process 1 another",
       [](FakeSystem& f) {
         // No init system runs as "sh", so only the services folder can point to runit here.
         f.WriteFile("/proc/1/comm", "sh\n");
         // It has to be a folder: the next row puts a plain file at this path and expects System
         // V.
         f.MakeDir("/etc/runit/runsvdir/default");
       },
       InitSystem::kRunit, {}},
      {"runit's services folder a file", [](FakeSystem& f) { f.WriteFile("/etc/runit/runsvdir/default", ""); },
       InitSystem::kSysV, {}},
      {"process 1 named runit-init", [](FakeSystem& f) { f.WriteFile("/proc/1/comm", "runit-init\n"); },
       InitSystem::kSysV, {}},
      {"OpenRC before runit",
       [](FakeSystem& f) {
         // The name is a true sign of runit, but OpenRC is tried earlier and the first row that
         // holds is returned.
         f.WriteFile("/proc/1/comm", "runit\n");
         f.programsOnPath.insert("openrc-init");
       },
       InitSystem::kOpenRC, {}},
      {"systemd before runit",
       [](FakeSystem& f) {
         f.MakeDir("/run/systemd/system");
         f.MakeDir("/etc/runit/runsvdir/default");
       },
       InitSystem::kSystemd, {}},
      {"no signs", [](FakeSystem&) {}, InitSystem::kSysV, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    // Has to be in place before the recognition call below, which reaches the guest through Sys().
    ScopedSystem scoped(fake);
    c.guest(fake);
    EXPECT_EQ(RecognizeInitSystem(), c.init);
    EXPECT_EQ(fake.commands, c.commands);
  }
}

// Where no init system runs (process 1 none that one runs as, no sign of a running one), the image
// being built is booted by what /sbin/init leads to, else by what today's signs show; on a running
// guest the signs decide as before, whatever /sbin/init is.
TEST(RecognitionTest, ImageBeingBuiltIsBootedByWhatSbinInitLeadsTo) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> guest;
    InitSystem init;
    // True when process 1's name is one that an init system runs as, or a row's running path
    // exists. Only when it is false is /sbin/init looked at.
    bool running;
  } cases[] = {
      {"systemd, nothing mounted",
       [](FakeSystem& f) {
         f.WriteFile("/lib/systemd/systemd", "");
         // The target comes first, then the link. The resolved path ends in "systemd", and that
         // last part alone picks the row, so the folder it lies in does not matter.
         f.MakeSymlink("/lib/systemd/systemd", "/sbin/init");
       },
       InitSystem::kSystemd, false},
      {"systemd under /usr, a container build's shell as process 1",
       [](FakeSystem& f) {
         f.WriteFile("/proc/1/comm", "sh\n");
         f.WriteFile("/usr/lib/systemd/systemd", "");
         f.MakeSymlink("/usr/lib/systemd/systemd", "/usr/sbin/init");
         // Two links to follow: /sbin leads to /usr/sbin, and init in there leads to
         // /usr/lib/systemd/systemd.
         f.MakeSymlink("/usr/sbin", "/sbin");
       },
       InitSystem::kSystemd, false},
      {"systemd with a System V inittab left over",
       [](FakeSystem& f) {
         f.WriteFile("/usr/lib/systemd/systemd", "");
         f.MakeSymlink("/usr/lib/systemd/systemd", "/sbin/init");
         // By itself this line is a sign of OpenRC, as a later row shows; here the link is read
         // first and wins.
         f.WriteFile("/etc/inittab", "::sysinit:/sbin/openrc sysinit\n");
       },
       InitSystem::kSystemd, false},
      {"runit through runit-init",
       [](FakeSystem& f) {
         f.WriteFile("/usr/bin/runit-init", "");
         f.MakeSymlink("/usr/bin/runit-init", "/sbin/init");
       },
       InitSystem::kRunit, false},
      {"runit through its services folder",
       [](FakeSystem& f) {
         // A plain file resolves to itself, and "init" is no row's own program, so the choice
         // falls back to the signs.
         f.WriteFile("/sbin/init", "");
         f.MakeDir("/etc/runit/runsvdir/default");
       },
       InitSystem::kRunit, false},
      {"OpenRC through openrc-init",
       [](FakeSystem& f) {
         // Found through the link this time: the program is not put on the search path, which was
         // the sign in the first table.
         f.WriteFile("/sbin/openrc-init", "");
         f.MakeSymlink("/sbin/openrc-init", "/sbin/init");
       },
       InitSystem::kOpenRC, false},
      {"OpenRC through inittab",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/init", "");
         f.WriteFile("/etc/inittab", "id:2:initdefault:\nsi::sysinit:/sbin/openrc sysinit\n");
       },
       InitSystem::kOpenRC, false},
      {"Upstart through /sbin/upstart",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/upstart", "");
         f.MakeSymlink("/sbin/upstart", "/sbin/init");
       },
       InitSystem::kUpstart, false},
      {"Upstart as /sbin/init itself",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/init", "");
         // The bridge shows that Upstart is installed, not that it runs, so running stays false.
         f.WriteFile("/sbin/upstart-udev-bridge", "");
       },
       InitSystem::kUpstart, false},
      {"System V", [](FakeSystem& f) { f.WriteFile("/sbin/init", ""); }, InitSystem::kSysV, false},
      {"/sbin/init leads nowhere",
       [](FakeSystem& f) { f.MakeSymlink("/lib/systemd/systemd", "/sbin/init"); }, InitSystem::kSysV, false},
      {"running System V: process 1 init",
       [](FakeSystem& f) {
         // An init system does run under this name, so running is true and the link to systemd
         // below is not consulted.
         f.WriteFile("/proc/1/comm", "init\n");
         f.WriteFile("/lib/systemd/systemd", "");
         f.MakeSymlink("/lib/systemd/systemd", "/sbin/init");
       },
       InitSystem::kSysV, true},
      {"running runit",
       [](FakeSystem& f) {
         // systemd is tried before runit, but its program merely lying on the disk is none of its
         // signs, so process 1's name decides.
         f.WriteFile("/proc/1/comm", "runit\n");
         f.WriteFile("/lib/systemd/systemd", "");
         f.MakeSymlink("/lib/systemd/systemd", "/sbin/init");
       },
       InitSystem::kRunit, true},
      {"running systemd seen by its folder",
       [](FakeSystem& f) {
         // The name tells nothing; the run directory alone makes running true, which keeps the
         // link to runit-init from being followed.
         f.WriteFile("/proc/1/comm", "sh\n");
         f.MakeDir("/run/systemd/system");
         f.WriteFile("/usr/bin/runit-init", "");
         f.MakeSymlink("/usr/bin/runit-init", "/sbin/init");
       },
       InitSystem::kSystemd, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    ScopedSystem scoped(fake);
    c.guest(fake);
    // RecognizeInitSystem would drop the running flag, so the whole result is taken here.
    const RecognizedInit recognized = RecognizeInit();
    EXPECT_EQ(recognized.init, c.init);
    EXPECT_EQ(recognized.running, c.running);
  }
}

// The package checks read the rows as lines of words and find a row by its key: a key with a blank or
// a capital, or one that two rows share, would give them another row's facts or none.
TEST(InitRowsTest, KeysAreDistinctLowerCaseWords) {
  std::set<std::string_view> seen;
  for (const InitRow& row : InitRows()) {
    SCOPED_TRACE(row.name);
    // Tested apart, since an empty key has no wrong character and would pass the next check.
    EXPECT_FALSE(row.key.empty());
    EXPECT_EQ(row.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string_view::npos);
    // insert reports false in second when the key is already in the set, which is how a shared key
    // shows.
    EXPECT_TRUE(seen.insert(row.key).second);
  }
  // The loop would accept a renamed key as long as it is well formed and distinct; this one is
  // pinned to its exact text.
  EXPECT_EQ(RowOf(InitSystem::kSysV).key, "sysv");
}

}  // namespace
}  // namespace dorvane
