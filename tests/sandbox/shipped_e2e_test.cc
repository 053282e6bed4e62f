#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/provisioning/base64.h"
#include "tests/sandbox/sandbox.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kBusyBox = "/bin/busybox";
constexpr const char* kTokenFile = "/opt/dorvane/log.log";
const std::vector<std::string> kMountCalls = {"umount /dev/cdrom", "mkdir /mnt/cdrom", "mount /dev/cdrom /mnt/cdrom"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An Alpine guest as its image ships: no bash, its shell another POSIX sh, no sudo, and BusyBox's
// mount and umount (its own shell is not used: it would prefer its applets to the stand-ins). The
// medium is mounted, the record applied, its disk command run by sh, and the medium ejected.
TEST(ShippedE2eTest, GuestWithoutBashRunsEverythingThroughSh) {
  SKIP_WITHOUT_SANDBOX();
  if (::access(kBusyBox, X_OK) != 0) GTEST_SKIP() << "no BusyBox at " << kBusyBox << " (busybox-static)";
  SandboxGuest guest;
  guest.WriteEtc("os-release", FixtureText("alpine/os-release").value());
  guest.RemoveProgram("bash");
  guest.RemoveProgram("sudo");
  guest.UseGuestProgram("mount", kBusyBox);
  guest.UseGuestProgram("umount", kBusyBox);
  guest.SetMedium(EncodeBase64(R"({"Token":"t-1","Username":"root","Passwd":"s3cret-Pw","HostName":"db02",)"
                               R"("IsMount":1,"DiskPartStr":"#!/bin/sh\necho made >/tmp/disk\n",)"
                               R"("DiskPartCmd":"echo $0 >/tmp/shell"})"));
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_NE(guest.Exec({"sh", "-c", "command -v bash"}).status, 0);
  EXPECT_EQ(guest.CallTexts(), Join({kMountCalls, {"chpasswd", "hostname db02", "chmod 700 /opt/dorvane/diskpart.sh",
                                                   "eject", "eject -t"}}));
  EXPECT_EQ(guest.ReadFile("/tmp/disk"), "made\n");
  EXPECT_EQ(guest.ReadFile("/tmp/shell"), "sh\n");  // the shell's own name, as sh -c gives it
  EXPECT_TRUE(PasswordHashMatches(RootPasswordHash(guest.ReadFile("/etc/shadow")), "s3cret-Pw"));
  EXPECT_EQ(guest.ReadFile("/etc/hostname"), "db02\n");
  EXPECT_EQ(guest.ReadFile(kTokenFile), "t-1");
  EXPECT_EQ(guest.HostName(), "db02");
  EXPECT_EQ(guest.StopServing(), 0);
}

// Guests as the cloud images ship them, each lacking something: an /etc/hostname that names nothing
// (empty, blank or missing) gets the new name, so that it outlives the next boot, and /etc/hosts maps it;
// without hostname the agent sets the guest's UTS name itself, the longest name a record may give
// included; without eject it unmounts the medium itself (the drive requests themselves need a real drive).
TEST(ShippedE2eTest, GuestsKeepTheNameWithoutTheirMissingPrograms) {
  SKIP_WITHOUT_SANDBOX();
  const std::string longest(64, 'h');
  struct Case {
    const char* name;
    const char* osRelease;
    std::optional<std::string> nameFile;  // nothing: the guest has no /etc/hostname
    std::vector<std::string> missing;
    std::vector<std::string> calls;
    std::string hostName = "db02";
  } cases[] = {
      {"Debian's cloud image: an empty name file and no eject", "debian10/os-release", "", {"eject"},
       Join({kMountCalls, {"hostname db02"}})},
      {"Fedora Cloud: no name file", "fedora30/os-release", std::nullopt, {},
       Join({kMountCalls, {"hostname db02", "eject", "eject -t"}})},
      {"Arch's cloud image: a blank name file and no hostname", "arch/os-release", "\n \n", {"hostname"},
       Join({kMountCalls, {"eject", "eject -t"}})},
      {"Arch's cloud image and a name of 64 bytes", "arch/os-release", "\n \n", {"hostname"},
       Join({kMountCalls, {"eject", "eject -t"}}), longest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxGuest guest;
    guest.WriteEtc("os-release", FixtureText(c.osRelease).value());
    if (c.nameFile) {
      guest.WriteEtc("hostname", *c.nameFile);
    } else {
      ::unlink(guest.HostPath("/etc/hostname").c_str());
    }
    for (const std::string& program : c.missing) guest.RemoveProgram(program);
    guest.SetMedium(EncodeBase64(R"({"Token":"t-1","HostName":")" + c.hostName + "\"}"));
    guest.StartServing();
    // The last call the pass makes, then the token, stored right before the eject, and the medium gone
    // from its mount point: where the guest has no eject, the agent's own unmount is the pass's last act.
    ASSERT_TRUE(guest.WaitFor(
        [&] {
          std::vector<std::string> calls = guest.CallTexts();
          return !calls.empty() && calls.back() == c.calls.back() && guest.ReadFile(kTokenFile) == "t-1" &&
                 guest.Exec({"mountpoint", "-q", "/mnt/cdrom"}).status != 0;
        },
        kApplied))
        << ::testing::PrintToString(guest.CallTexts());

    EXPECT_EQ(guest.CallTexts(), c.calls);
    EXPECT_EQ(guest.ReadFile("/etc/hostname"), c.hostName + "\n");
    EXPECT_EQ(guest.FileMode("/etc/hostname"), 0644u);
    // No old name to replace: the new one takes the line for 127.0.1.1, so that it resolves.
    EXPECT_EQ(guest.ReadFile("/etc/hosts"), "127.0.0.1\tlocalhost\n127.0.1.1\t" + c.hostName + "\n");
    EXPECT_EQ(guest.HostName(), c.hostName);
    EXPECT_EQ(guest.StopServing(), 0);
  }
}

}  // namespace
}  // namespace dorvane
