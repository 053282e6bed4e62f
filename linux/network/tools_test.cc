// The files SetIp writes, judged by the programs that read them on a guest. Each tool works on the
// fake's temporary root only: nothing of this machine's own configuration is read or touched.
#include <gtest/gtest.h>

#include <string>

#include "linux/network/set_ip.h"
#include "linux/system/fake_system.h"
#include "linux/system/test_support.h"

namespace dorvane {
namespace {

IpInfo Record() {
  return {{"ip", "192.0.2.10"},         {"gateway", "192.0.2.1"},    {"mask", "255.255.255.0"},
          {"dns1", "198.51.100.53"},    {"dns2", "198.51.100.54"},   {"mac", "52:54:00:ab:cd:03"},
          {"ip1", "203.0.113.10"},      {"gateway1", "203.0.113.1"}, {"mask1", "255.255.254.0"},
          {"mac1", "52:54:00:ab:cd:04"}};
}

// A guest whose network files SetIp has written for `os_` and `ver`.
class WrittenGuest {
 public:
  WrittenGuest(const std::string& os_, const std::string& ver) {
    ScopedSystem scoped(fake_);
    fake_.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
    fake_.MakeDir("/etc/sysconfig/network-scripts");
    fake_.MakeDir("/etc/network");
    fake_.MakeDir("/etc/netplan");
    IpInfo info = Record();
    SetIp(info, os_, ver);
  }
  FakeSystem& fake() { return fake_; }

 private:
  FakeSystem fake_;
};

// Runs a tool for real, its standard output taken.
ProgramResult RunTool(const std::string& program, std::vector<std::string> args) {
  return RealSystem().RunProgram({program, std::move(args), std::nullopt, true});
}

bool Missing(const std::string& program) { return !RealSystem().FindProgram(program); }

// The netplan tool accepts the netplan file and turns it into networkd files with the record's addresses.
TEST(NetworkToolsTest, NetplanGeneratesTheRecordsNetwork) {
  if (Missing("netplan")) GTEST_SKIP() << "netplan is missing";
  WrittenGuest guest("ubuntu", "22.04");
  FakeSystem& fake = guest.fake();
  ProgramResult generate = RunTool("netplan", {"generate", "--root-dir", fake.HostPath("")});
  ASSERT_TRUE(generate.started) << generate.error;
  EXPECT_EQ(generate.exitStatus, 0);
  EXPECT_EQ(fake.FileText("/run/systemd/network/10-netplan-ens3.network"),
            "[Match]\n"
            "Name=ens3\n"
            "\n"
            "[Link]\n"
            "RequiredForOnline=no\n"
            "\n"
            "[Network]\n"
            "LinkLocalAddressing=ipv6\n"
            "Address=192.0.2.10/24\n"
            "Gateway=192.0.2.1\n"
            "DNS=198.51.100.53\n"
            "DNS=198.51.100.54\n");
  EXPECT_EQ(fake.FileText("/run/systemd/network/10-netplan-ens4.network"),
            "[Match]\n"
            "Name=ens4\n"
            "\n"
            "[Link]\n"
            "RequiredForOnline=no\n"
            "\n"
            "[Network]\n"
            "LinkLocalAddressing=ipv6\n"
            "Address=203.0.113.10/23\n");
}

// The netplan tool rejects a file whose record broke its syntax, so the check above can fail.
TEST(NetworkToolsTest, NetplanRejectsABrokenFile) {
  if (Missing("netplan")) GTEST_SKIP() << "netplan is missing";
  WrittenGuest guest("ubuntu", "22.04");
  FakeSystem& fake = guest.fake();
  fake.WriteFile("/etc/netplan/50-cloud-init.yaml", *fake.FileText("/etc/netplan/50-cloud-init.yaml") + "\n  ]");
  ProgramResult generate = RunTool("netplan", {"generate", "--root-dir", fake.HostPath("")});
  ASSERT_TRUE(generate.started) << generate.error;
  EXPECT_NE(generate.exitStatus, 0);
}

// ifupdown reads the interfaces file and finds each interface's address, netmask and gateway.
TEST(NetworkToolsTest, IfupdownReadsTheInterfacesFile) {
  if (Missing("ifquery")) GTEST_SKIP() << "ifquery is missing";
  WrittenGuest guest("debian", "11");
  FakeSystem& fake = guest.fake();
  fake.MakeDir("/run/network");
  const std::string file = fake.HostPath("/etc/network/interfaces");
  const std::string state = fake.HostPath("/run/network");
  ProgramResult first = RunTool("ifquery", {"-i", file, "--state-dir", state, "ens3"});
  ASSERT_TRUE(first.started) << first.error;
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output,
            "address: 192.0.2.10\n"
            "netmask: 255.255.255.0\n"
            "gateway: 192.0.2.1\n"
            "dns-nameservers: 198.51.100.53 198.51.100.54\n"
            "broadcast: 192.0.2.255\n");
  ProgramResult second = RunTool("ifquery", {"-i", file, "--state-dir", state, "ens4"});
  EXPECT_EQ(second.output,
            "address: 203.0.113.10\n"
            "netmask: 255.255.254.0\n"
            "broadcast: 203.0.113.255\n");
  ProgramResult listed = RunTool("ifquery", {"-i", file, "--state-dir", state, "--list"});
  EXPECT_EQ(listed.output, "lo\nens3\nens4\n");
}

// The ifcfg files, sourced by bash as the network scripts do, set the record's values.
TEST(NetworkToolsTest, BashReadsTheIfcfgFiles) {
  if (Missing("bash")) GTEST_SKIP() << "bash is missing";
  WrittenGuest guest("centos", "7");
  FakeSystem& fake = guest.fake();
  // The file's path is an argument, never part of the script.
  const std::string script =
      "set -eu; . \"$1\"; printf '%s|' \"$TYPE\" \"$BOOTPROTO\" \"${HWADDR-}\" \"$IPADDR\" \"$NETMASK\" "
      "\"${GATEWAY-}\" \"${DNS1-}\" \"${DNS2-}\" \"$DEFROUTE\" \"$IPV4_FAILURE_FATAL\" \"${IPV6INIT-}\" \"$NAME\" "
      "\"$DEVICE\" \"$ONBOOT\"";
  ProgramResult first =
      RunTool("bash", {"-c", script, "ifcfg", fake.HostPath("/etc/sysconfig/network-scripts/ifcfg-ens3")});
  ASSERT_TRUE(first.started) << first.error;
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output,
            "Ethernet|static|52:54:00:ab:cd:03|192.0.2.10|255.255.255.0|192.0.2.1|198.51.100.53|198.51.100.54|yes|yes|"
            "no|ens3|ens3|yes|");
  ProgramResult second =
      RunTool("bash", {"-c", script, "ifcfg", fake.HostPath("/etc/sysconfig/network-scripts/ifcfg-ens4")});
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.output, "Ethernet|static||203.0.113.10|255.255.254.0||||yes|yes||ens4|ens4|yes|");
}

}  // namespace
}  // namespace dorvane
