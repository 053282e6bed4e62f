// The files SetIp writes, judged by the programs that read them on a guest. Each tool works on the
// fake's temporary root only: nothing of this machine's own configuration is read or touched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "linux/network/set_ip.h"
#include "linux/network/test_record.h"
#include "tests/support/fake_system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

// A guest whose network files SetIp has written for `os_` and `ver`, from `info`; nmcli is on its
// search path, so Red Hat guests above 9 get keyfiles.
class WrittenGuest {
 public:
  WrittenGuest(const std::string& os_, const std::string& ver, IpInfo info = TestIpInfo()) {
    ScopedSystem scoped(fake_);
    fake_.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
    fake_.programsOnPath = {"nmcli"};
    fake_.MakeDir("/etc/sysconfig/network-scripts");
    fake_.MakeDir("/etc/network");
    fake_.MakeDir("/etc/netplan");
    fake_.MakeDir("/etc/NetworkManager/system-connections");
    SetIp(info, os_, ver);
  }
  FakeSystem& fake() { return fake_; }

 private:
  FakeSystem fake_;
};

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
            "Ethernet|static|52:54:00:AB:CD:03|192.0.2.10|255.255.255.0|192.0.2.1|198.51.100.53|198.51.100.54|yes|yes|"
            "no|ens3|ens3|yes|");
  ProgramResult second =
      RunTool("bash", {"-c", script, "ifcfg", fake.HostPath("/etc/sysconfig/network-scripts/ifcfg-ens4")});
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.output, "Ethernet|static||203.0.113.10|255.255.254.0||||yes|yes||ens4|ens4|yes|");
}

// A record value that a shell would run never reaches an ifcfg file: whatever the agent leaves in the
// folder, sourced by bash as the network service sources it, runs nothing. Without the network step's
// gate each of these values would run its command there, for the templates escape none of $ ` ; |.
TEST(NetworkToolsTest, SourcedIfcfgFilesRunNoRecordValue) {
  if (Missing("bash")) GTEST_SKIP() << "bash is missing";
  const char* const forms[] = {"$(touch${IFS}@)", "`touch${IFS}@`", ";touch${IFS}@", "|touch${IFS}@",
                               "&touch${IFS}@"};
  // Every key that goes into a Red Hat ifcfg file ("mac1" only names the second interface).
  for (const char* key : {"ip", "mask", "gateway", "dns1", "dns2", "ip1", "mask1", "mac"}) {
    for (std::string form : forms) {
      SCOPED_TRACE(std::string(key) + " " + form);
      FakeSystem fake;
      const std::string ran = fake.HostPath("/ran");  // what the command would make
      form.replace(form.find('@'), 1, ran);
      IpInfo info = TestIpInfo();
      info[key] += form;
      {
        ScopedSystem scoped(fake);
        fake.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
        fake.MakeDir("/etc/sysconfig/network-scripts");
        SetIp(info, "centos", "7");
      }
      const std::string folder = fake.HostPath("/etc/sysconfig/network-scripts");
      std::vector<std::string> args = {"-c", "for f; do . \"$f\"; done", "ifcfg"};
      for (const std::string& name : fake.Names("/etc/sysconfig/network-scripts")) args.push_back(folder + "/" + name);
      ProgramResult sourced = RunTool("bash", args);
      ASSERT_TRUE(sourced.started) << sourced.error;
      EXPECT_FALSE(HostFileText(ran).has_value()) << "the value ran as a command";
    }
  }
}

// The wicked files, sourced by bash as netconfig sources its configuration, set the record's values:
// the quoting holds, and the configuration's other settings stay. (No wicked ships in Debian to judge
// the files itself.)
TEST(NetworkToolsTest, BashReadsTheWickedFiles) {
  if (Missing("bash")) GTEST_SKIP() << "bash is missing";
  FakeSystem fake;
  {
    ScopedSystem scoped(fake);
    fake.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
    fake.programsOnPath = {"wicked"};
    fake.WriteFile("/etc/sysconfig/network/config",
                   "NETCONFIG_DNS_POLICY=\"auto\"\nNETCONFIG_DNS_STATIC_SERVERS=\"192.0.2.53\"\n"
                   "NETCONFIG_VERBOSE=\"no\"");
    IpInfo info = TestIpInfo();
    SetIp(info, "opensuse-leap", "15.6");
  }
  const std::string script = "set -eu; for f in \"$@\"; do . \"$f\"; done; printf '%s|' \"$BOOTPROTO\" \"$STARTMODE\" "
                             "\"$IPADDR\" \"${NETCONFIG_DNS_POLICY-}\" \"${NETCONFIG_DNS_STATIC_SERVERS-}\" "
                             "\"${NETCONFIG_VERBOSE-}\"";
  const std::string config = fake.HostPath("/etc/sysconfig/network/config");
  ProgramResult first =
      RunTool("bash", {"-c", script, "wicked", fake.HostPath("/etc/sysconfig/network/ifcfg-ens3"), config});
  ASSERT_TRUE(first.started) << first.error;
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.output, "static|auto|192.0.2.10/24|auto|198.51.100.53 198.51.100.54|no|");
  ProgramResult second = RunTool("bash", {"-c", script, "wicked", fake.HostPath("/etc/sysconfig/network/ifcfg-ens4")});
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.output, "static|auto|203.0.113.10/23||||");
  // routes(5): destination, gateway, netmask ("-" for none) and interface, blank-separated; a line
  // that begins with "#" is a comment.
  const std::string fields =
      "while read -r d g m i; do case $d in '#'*) continue;; esac; printf '%s|' \"$d\" \"$g\" \"$m\" \"$i\"; "
      "done <\"$1\"";
  ProgramResult route = RunTool("bash", {"-c", fields, "route", fake.HostPath("/etc/sysconfig/network/ifroute-ens3")});
  EXPECT_EQ(route.output, "default|192.0.2.1|-|ens3|");
}

// netifrc's configuration, sourced by a shell as OpenRC's network scripts source it, gives back exactly
// the record's values and keeps the administrator's.
TEST(NetworkToolsTest, ShellReadsTheNetifrcConfiguration) {
  if (Missing("sh")) GTEST_SKIP() << "sh is missing";
  FakeSystem fake;
  {
    ScopedSystem scoped(fake);
    fake.interfaceScript = {std::vector<Interface>{{"lo", ""}, {"ens3", kMac3}, {"ens4", kMac4}}};
    fake.WriteFile("/etc/init.d/net.lo", "");
    fake.WriteFile("/etc/conf.d/net", "config_eth9=\"dhcp\"\n");
    IpInfo info = TestIpInfo();
    SetIp(info, "gentoo", "2.17");
  }
  const std::string script =
      "set -eu; . \"$1\"; printf '%s|' \"$config_eth9\" \"$config_ens3\" \"$routes_ens3\" \"$dns_servers_ens3\" "
      "\"$config_ens4\" \"${routes_ens4-none}\" \"${dns_servers_ens4-none}\"";
  ProgramResult read = RunTool("sh", {"-c", script, "net", fake.HostPath("/etc/conf.d/net")});
  ASSERT_TRUE(read.started) << read.error;
  EXPECT_EQ(read.exitStatus, 0);
  EXPECT_EQ(read.output,
            "dhcp|192.0.2.10/24|default via 192.0.2.1|198.51.100.53 198.51.100.54|203.0.113.10/23|none|none|");
}

// Records that leave values out, judged by ifupdown and netplan. ifupdown refuses a whole file for one
// option without a value, and netplan a whole file for a malformed address; here both take every
// line, and the first interface gets exactly what the record gives.
TEST(NetworkToolsTest, RecordsWithEmptyValuesGiveFilesTheToolsTake) {
  if (Missing("ifquery") || Missing("ifup") || Missing("netplan")) GTEST_SKIP() << "ifupdown or netplan is missing";
  const std::string withSecond = "lo\nens3\nens4\n";
  const std::string firstOnly = "lo\nens3\n";
  struct Case {
    std::string what;
    std::function<void(IpInfo&)> change;
    std::string ifquery;  // of ens3
    std::string listed;
    std::string networkd;  // of ens3, from the netplan file
  } cases[] = {
      {"one NIC", [](IpInfo& i) { i["ip1"] = i["mask1"] = i["gateway1"] = i["mac1"] = ""; },
       "address: 192.0.2.10\nnetmask: 255.255.255.0\ngateway: 192.0.2.1\n"
       "dns-nameservers: 198.51.100.53 198.51.100.54\nbroadcast: 192.0.2.255\n",
       firstOnly, "Address=192.0.2.10/24\nGateway=192.0.2.1\nDNS=198.51.100.53\nDNS=198.51.100.54\n"},
      {"both MACs on one interface", [](IpInfo& i) { i["mac1"] = i["mac"]; },
       "address: 192.0.2.10\nnetmask: 255.255.255.0\ngateway: 192.0.2.1\n"
       "dns-nameservers: 198.51.100.53 198.51.100.54\nbroadcast: 192.0.2.255\n",
       firstOnly, "Address=192.0.2.10/24\nGateway=192.0.2.1\nDNS=198.51.100.53\nDNS=198.51.100.54\n"},
      {"no gateway", [](IpInfo& i) { i["gateway"] = ""; },
       "address: 192.0.2.10\nnetmask: 255.255.255.0\ndns-nameservers: 198.51.100.53 198.51.100.54\n"
       "broadcast: 192.0.2.255\n",
       withSecond, "Address=192.0.2.10/24\nDNS=198.51.100.53\nDNS=198.51.100.54\n"},
      {"no resolvers", [](IpInfo& i) { i["dns1"] = i["dns2"] = ""; },
       "address: 192.0.2.10\nnetmask: 255.255.255.0\ngateway: 192.0.2.1\nbroadcast: 192.0.2.255\n", withSecond,
       "Address=192.0.2.10/24\nGateway=192.0.2.1\n"},
      {"second resolver only", [](IpInfo& i) { i["dns1"] = ""; },
       "address: 192.0.2.10\nnetmask: 255.255.255.0\ngateway: 192.0.2.1\ndns-nameservers: 198.51.100.54\n"
       "broadcast: 192.0.2.255\n",
       withSecond, "Address=192.0.2.10/24\nGateway=192.0.2.1\nDNS=198.51.100.54\n"},
      {"first resolver only", [](IpInfo& i) { i["dns2"] = ""; },
       "address: 192.0.2.10\nnetmask: 255.255.255.0\ngateway: 192.0.2.1\ndns-nameservers: 198.51.100.53\n"
       "broadcast: 192.0.2.255\n",
       withSecond, "Address=192.0.2.10/24\nGateway=192.0.2.1\nDNS=198.51.100.53\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpInfo info = TestIpInfo();
    c.change(info);
    WrittenGuest debian("debian", "18", info);
    FakeSystem& fake = debian.fake();
    fake.MakeDir("/run/network");
    const std::string file = fake.HostPath("/etc/network/interfaces");
    const std::string state = fake.HostPath("/run/network");
    ProgramResult query = RunTool("ifquery", {"-i", file, "--state-dir", state, "ens3"});
    EXPECT_EQ(query.exitStatus, 0);
    EXPECT_EQ(query.output, c.ifquery);
    EXPECT_EQ(RunTool("ifquery", {"-i", file, "--state-dir", state, "--list"}).output, c.listed);
    // No act: ifup only says what it would run, the address among it.
    ProgramResult up = RunTool("bash", {"-c", "ifup -n -i \"$1\" --state-dir \"$2\" -a 2>&1", "ifup", file, state});
    EXPECT_EQ(up.exitStatus, 0) << up.output;
    EXPECT_NE(up.output.find("ip addr add 192.0.2.10/255.255.255.0 broadcast 192.0.2.255"), std::string::npos)
        << up.output;

    ProgramResult generate = RunTool("netplan", {"generate", "--root-dir", fake.HostPath("")});
    EXPECT_EQ(generate.exitStatus, 0);
    EXPECT_EQ(fake.FileText("/run/systemd/network/10-netplan-ens3.network"),
              "[Match]\nName=ens3\n\n[Link]\nRequiredForOnline=no\n\n[Network]\nLinkLocalAddressing=ipv6\n" +
                  c.networkd);
    EXPECT_EQ(fake.Exists("/run/systemd/network/10-netplan-ens4.network"), c.listed == withSecond);
  }
}

// Debian's NetworkManager reads each keyfile and writes it back unchanged. It drops what it cannot
// read without a word, so only the round trip shows that every value was taken.
TEST(NetworkToolsTest, NetworkManagerReadsTheKeyfilesBackUnchanged) {
  if (Missing("nmcli")) GTEST_SKIP() << "nmcli is missing";
  IpInfo unmatched = TestIpInfo();
  unmatched["mac"] = "52:54:00:ab:cd:99";  // matched by name: eth0
  unmatched["dns1"] = "";
  WrittenGuest matched("centos", "10");
  WrittenGuest byName("rocky", "10.0", unmatched);
  struct Case {
    FakeSystem* fake;
    std::string name;
  } cases[] = {{&matched.fake(), "ens3"}, {&matched.fake(), "ens4"}, {&byName.fake(), "eth0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> keyfile =
        c.fake->FileText("/etc/NetworkManager/system-connections/dorvane-" + c.name + ".nmconnection");
    ASSERT_TRUE(keyfile);
    ProgramResult back =
        RunTool("nmcli", {"--offline", "connection", "modify", "connection.id", "dorvane-" + c.name}, *keyfile);
    ASSERT_TRUE(back.started) << back.error;
    EXPECT_EQ(back.exitStatus, 0);
    EXPECT_EQ(back.output, *keyfile);
  }

  // The comparison can fail: a value NetworkManager does not take comes back otherwise.
  std::string altered = *matched.fake().FileText("/etc/NetworkManager/system-connections/dorvane-ens3.nmconnection");
  altered.replace(altered.find("method=ignore"), 13, "method=none");
  ProgramResult back =
      RunTool("nmcli", {"--offline", "connection", "modify", "connection.id", "dorvane-ens3"}, altered);
  EXPECT_NE(back.output, altered);
}

}  // namespace
}  // namespace dorvane
