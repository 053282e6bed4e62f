#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "linux/service/test_installed_files.h"
#include "tests/sandbox/sandbox.h"

namespace dorvane {
namespace {

constexpr const char* kInstalled = "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\xae\x89\xe8\xa3\x85";
constexpr const char* kUninstalled = "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\x8d\xb8\xe8\xbd\xbd";
constexpr const char* kStarted = "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\xb7\xb2\xe5\x90\xaf\xe5\x8a\xa8";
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
      {"System V",
       [](SandboxGuest& g) {
         g.MakeDirectory("/etc/init.d");
         for (const char* level : {"0", "1", "2", "3", "4", "5", "6"}) g.MakeDirectory(std::string("/etc/rc") + level + ".d");
       },
       "/etc/init.d/dorvane", kSysVScript, 0755, {}, {"service dorvane start"}, {}},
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

// System V install links the script into every run level; uninstall leaves the links dangling. Words
// after the first argument are ignored.
TEST(ServiceE2eTest, SysVRunLevelLinksOutliveTheScript) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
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

}  // namespace
}  // namespace dorvane
