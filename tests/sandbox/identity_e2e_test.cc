#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/provisioning/base64.h"
#include "tests/sandbox/sandbox.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kHostsBefore = "127.0.0.1\tlocalhost\n127.0.1.1\tsandbox\n";
constexpr const char* kShadowBefore = "root:*:19000:0:99999:7:::\n";
// Every character a shell or the tool's line format could take for syntax, and blanks in a row.
const std::string kHostilePassword = R"(p$HOME $(id) `id` "dq" 'sq' \n\ : ; | # a  b )";

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// On a Debian guest the real chpasswd gives root the record's password, shell syntax and all, and
// the guest takes the record's name in its files and its own running host name.
TEST(IdentityE2eTest, DebianGuestGetsPasswordAndHostName) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.WriteEtc("os-release", FixtureText("debian10/os-release").value());
  guest.SetMedium(EncodeBase64(R"({"Token":"t-1","Username":"admin","Passwd":)" + Json(kHostilePassword) +
                         R"(,"HostName":"db02"})"));
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());

  std::vector<GuestCall> calls = guest.Calls();
  ASSERT_EQ(calls.size(), 7u) << ::testing::PrintToString(guest.CallTexts());
  EXPECT_EQ(calls[3].argv, std::vector<std::string>{"chpasswd"});
  EXPECT_EQ(calls[3].input, "root:" + kHostilePassword + "\n");
  EXPECT_EQ(guest.CallTexts(), (std::vector<std::string>{"umount /dev/cdrom", "mkdir /mnt/cdrom",
                                                         "mount /dev/cdrom /mnt/cdrom", "chpasswd",
                                                         "hostname db02", "eject", "eject -t"}));
  std::string hash = RootPasswordHash(guest.ReadFile("/etc/shadow"));
  EXPECT_TRUE(PasswordHashMatches(hash, kHostilePassword)) << hash;
  EXPECT_FALSE(PasswordHashMatches(hash, "p$HOME"));  // the check itself tells passwords apart
  EXPECT_EQ(guest.ReadFile("/etc/hostname"), "db02\n");
  EXPECT_EQ(guest.ReadFile("/etc/hosts"), "127.0.0.1\tlocalhost\n127.0.1.1\tdb02\n");
  EXPECT_EQ(guest.HostName(), "db02");
  EXPECT_EQ(guest.StopServing(), 0);
}

// On a CentOS guest the name is taken from and changed in /etc/sysconfig/network, not /etc/hostname,
// and the running host name is set through sudo.
TEST(IdentityE2eTest, CentosGuestRenamesThroughSysconfig) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.WriteEtc("os-release", FixtureText("centos7/os-release").value());
  guest.WriteEtc("sysconfig/network", "NETWORKING=yes\nHOSTNAME=\"sandbox\"\n");
  guest.SetMedium(EncodeBase64(R"({"Token":"t-1","HostName":"db02.example.com"})"));
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.CallTexts(), (std::vector<std::string>{"umount /dev/cdrom", "mkdir /mnt/cdrom",
                                                         "mount /dev/cdrom /mnt/cdrom",
                                                         "sudo hostname db02.example.com",
                                                         "hostname db02.example.com", "eject", "eject -t"}));
  EXPECT_EQ(guest.ReadFile("/etc/sysconfig/network"), "NETWORKING=yes\nHOSTNAME=\"db02.example.com\"\n");
  EXPECT_EQ(guest.ReadFile("/etc/hostname"), "sandbox\n");
  EXPECT_EQ(guest.ReadFile("/etc/hosts"), "127.0.0.1\tlocalhost\n127.0.1.1\tdb02.example.com\n");
  EXPECT_EQ(guest.ReadFile("/etc/shadow"), kShadowBefore + std::string("daemon:*:19000:0:99999:7:::\n") +
                                               "nobody:*:19000:0:99999:7:::\n");
  EXPECT_EQ(guest.HostName(), "db02.example.com");
  EXPECT_EQ(guest.StopServing(), 0);
}

// An Alpine guest ships without sudo: the agent, root already, sets the running host name by hostname
// itself, beside the files.
TEST(IdentityE2eTest, GuestWithoutSudoSetsItsRunningHostNameItself) {
  SKIP_WITHOUT_SANDBOX();
  SandboxGuest guest;
  guest.WriteEtc("os-release", FixtureText("alpine/os-release").value());
  guest.RemoveProgram("sudo");
  guest.SetMedium(EncodeBase64(R"({"Token":"t-1","HostName":"db02"})"));
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_NE(guest.Exec({"sh", "-c", "command -v sudo"}).status, 0);
  EXPECT_EQ(guest.CallTexts(), (std::vector<std::string>{"umount /dev/cdrom", "mkdir /mnt/cdrom",
                                                         "mount /dev/cdrom /mnt/cdrom", "hostname db02", "eject",
                                                         "eject -t"}));
  EXPECT_EQ(guest.ReadFile("/etc/hostname"), "db02\n");
  EXPECT_EQ(guest.ReadFile("/etc/hosts"), "127.0.0.1\tlocalhost\n127.0.1.1\tdb02\n");
  EXPECT_EQ(guest.HostName(), "db02");
  EXPECT_EQ(guest.StopServing(), 0);
}

// A guest as Debian's cloud image ships it (an empty /etc/hostname, /etc/hosts mapping 127.0.1.1 to the
// image's build name) resolves its new name after the pass, through the guest's own resolver, and both
// files keep the SELinux labels they had: this machine's kernel keeps the attribute whether or not
// SELinux runs.
TEST(IdentityE2eTest, RenamedGuestResolvesItsNameAndKeepsItsLabels) {
  SKIP_WITHOUT_SANDBOX();
  const std::string hostnameLabel = std::string("system_u:object_r:hostname_etc_t:s0") + '\0';
  const std::string hostsLabel = std::string("system_u:object_r:net_conf_t:s0") + '\0';
  const std::string ipv6 = "\n# The following lines are desirable for IPv6 capable hosts\n"
                           "::1     localhost ip6-localhost ip6-loopback\nff02::1 ip6-allnodes\n";
  SandboxGuest guest;
  guest.WriteEtc("os-release", FixtureText("debian10/os-release").value());
  guest.WriteEtc("hostname", "");
  guest.WriteEtc("hosts", "127.0.0.1\tlocalhost\n127.0.1.1\tguest-base\n" + ipv6);
  guest.WriteEtc("nsswitch.conf", "hosts: files\n");
  std::string why;
  if (!SetHostLabel(guest.HostPath("/etc/hostname"), hostnameLabel, &why)) GTEST_SKIP() << "no labels: " << why;
  ASSERT_TRUE(SetHostLabel(guest.HostPath("/etc/hosts"), hostsLabel));
  guest.SetMedium(EncodeBase64(R"({"Token":"t-1","HostName":"provisioned-01"})"));
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.ReadFile("/etc/hostname"), "provisioned-01\n");
  EXPECT_EQ(guest.ReadFile("/etc/hosts"), "127.0.0.1\tlocalhost\n127.0.1.1\tprovisioned-01\n" + ipv6);
  EXPECT_EQ(HostLabel(guest.HostPath("/etc/hostname")), hostnameLabel);
  EXPECT_EQ(HostLabel(guest.HostPath("/etc/hosts")), hostsLabel);
  EXPECT_EQ(guest.FileMode("/etc/hosts"), 0644u);
  GuestRun found = guest.Exec({"getent", "hosts", "provisioned-01"});
  EXPECT_EQ(found.status, 0) << found.errors;
  EXPECT_EQ(found.output, "127.0.1.1       provisioned-01\n");
  EXPECT_EQ(guest.HostName(), "provisioned-01");
  EXPECT_EQ(guest.StopServing(), 0);
}

// A host name full of shell syntax is no host name: it runs nothing and leaves the files and the
// running name as they were; a password with a line feed never reaches chpasswd, so no account changes.
TEST(IdentityE2eTest, HostileRecordStaysData) {
  SKIP_WITHOUT_SANDBOX();
  const std::string name = "db 02;touch /tmp/pwned $(touch /tmp/pwned2)";
  SandboxGuest guest;
  guest.SetMedium(EncodeBase64(R"({"Token":"t-1","Username":"root","Passwd":"secret\nnobody:owned",)"
                         R"("HostName":)" + Json(name) + "}"));
  std::string shadow = guest.ReadFile("/etc/shadow").value_or("");
  guest.StartServing();
  ASSERT_TRUE(guest.WaitForCall("eject -t", kApplied)) << ::testing::PrintToString(guest.CallTexts());

  EXPECT_EQ(guest.CallTexts(), (std::vector<std::string>{"umount /dev/cdrom", "mkdir /mnt/cdrom",
                                                         "mount /dev/cdrom /mnt/cdrom", "eject", "eject -t"}));
  EXPECT_EQ(guest.ReadFile("/etc/hostname"), "sandbox\n");
  EXPECT_EQ(guest.ReadFile("/etc/hosts"), kHostsBefore);
  EXPECT_EQ(guest.ReadFile("/etc/shadow"), shadow);
  EXPECT_EQ(guest.ReadFile("/tmp/pwned"), std::nullopt);
  EXPECT_EQ(guest.ReadFile("/tmp/pwned2"), std::nullopt);
  EXPECT_EQ(guest.HostName(), "sandbox");
  EXPECT_EQ(guest.StopServing(), 0);
}

}  // namespace
}  // namespace dorvane
