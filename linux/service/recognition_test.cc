#include "linux/service/recognition.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "linux/service/test_support.h"
#include "tests/support/fake_system.h"

namespace dorvane {
namespace {

// The first init system whose signs hold is recognised; a sign that cannot be checked does not hold.
TEST(RecognitionTest, TriesSystemdUpstartOpenRCRunitThenSysV) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> guest;
    InitSystem init;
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
         f.MakeDir("/run/systemd/system");
         f.WriteFile("/sbin/upstart-udev-bridge", "");
         f.programsOnPath.insert("openrc-init");
       },
       InitSystem::kSystemd, {}},
      {"Upstart udev bridge",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/upstart-udev-bridge", "");
         f.WriteFile("/sbin/initctl", "");
       },
       InitSystem::kUpstart, {}},
      {"initctl of Upstart",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/initctl", "");
         f.onRun = InitctlPrints("initctl (upstart 1.12.1)\n");
       },
       InitSystem::kUpstart, {Program("/sbin/initctl", {"--version"})}},
      {"initctl failing",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/initctl", "");
         f.onRun = [](const Command&) { return Exited(1, "initctl (upstart 1.12.1)\n"); };
       },
       InitSystem::kSysV, {Program("/sbin/initctl", {"--version"})}},
      {"initctl of another init",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/initctl", "");
         f.onRun = InitctlPrints("initctl (sysvinit) 2.96\n");
       },
       InitSystem::kSysV, {Program("/sbin/initctl", {"--version"})}},
      {"initctl not startable",
       [](FakeSystem& f) {
         f.WriteFile("/sbin/initctl", "");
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
         f.WriteFile("/proc/1/comm", "sh\n");
         f.MakeDir("/etc/runit/runsvdir/default");
       },
       InitSystem::kRunit, {}},
      {"runit's services folder a file", [](FakeSystem& f) { f.WriteFile("/etc/runit/runsvdir/default", ""); },
       InitSystem::kSysV, {}},
      {"process 1 named runit-init", [](FakeSystem& f) { f.WriteFile("/proc/1/comm", "runit-init\n"); },
       InitSystem::kSysV, {}},
      {"OpenRC before runit",
       [](FakeSystem& f) {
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
    ScopedSystem scoped(fake);
    c.guest(fake);
    EXPECT_EQ(RecognizeInitSystem(), c.init);
    EXPECT_EQ(fake.commands, c.commands);
  }
}

}  // namespace
}  // namespace dorvane
